# The stand-in's own control panel: the `Host` module.
#
# The modeller's API (Sketchup, UI, Geom) is what the extension sees. `Host` is what a test or a
# demo script sees: the log of every call made into the API, hooks that make something happen from
# inside one of those calls, the facts the host reports about itself (version, edition), the errors
# the host caught in callbacks, and free-form notes that a scenario hands back to its test.

require 'json'

module Host
  DEFAULT_VERSION = '17.0.18899'

  class << self
    # Every call made into the host's API, in order, as [receiver, method, args]: the receiver is
    # the module (Sketchup, UI, Dir) or the host object, the method a Symbol, args an Array.
    def calls
      @calls ||= []
    end

    def record(receiver, method, args = [])
      calls << [receiver, method, args.dup] unless @quiet
    end

    # Runs the block without logging the API calls it makes: for the host's own work (reading and
    # writing files, copying, exporting), which the extension did not ask for. What the observers
    # that the block tells do is logged again.
    def quietly
      quiet = @quiet
      @quiet = true
      yield
    ensure
      @quiet = quiet
    end

    # The argument lists of every call of `method` on `receiver`.
    def calls_to(receiver, method)
      calls.select { |r, m, _| r.equal?(receiver) && m == method }.map { |_, _, args| args }
    end

    # Makes each named method of `owner` log its calls in Host.calls before it runs. The API calls
    # that the method itself makes are the host's own work and are not logged; the extension's
    # code that it runs (observers, tools, timers: see `guarded`) is logged again.
    # Instance methods: Host.record_calls(Sketchup::Model, :path).
    # Module functions: Host.record_calls(UI.singleton_class, :start_timer).
    def record_calls(owner, *names)
      recorder = Module.new do
        names.each do |name|
          define_method(name) do |*args, **options, &block|
            Host.record(self, name, options.empty? ? args : args + [options])
            Host.api_call(owner, name) { super(*args, **options, &block) }
          end
        end
      end
      owner.prepend(recorder)
    end

    # True while the host does its own work (see `quietly`): calls made then are not the
    # extension's.
    def quiet?
      @quiet == true
    end

    # Runs the block once, at the `nth` call of `owner`'s method `name` that the extension makes
    # (calls the host makes for its own work do not count), right before that call or, with
    # `after: true`, right after it returned; `matching` (given the receiver and the argument list)
    # says which calls count. This is how a test makes something happen from inside a host call,
    # as a host event, a timer or another extension's observer would:
    #
    #   Host.on_call(Sketchup::Entities, :at, nth: 3) { Host.erase(solid) }
    #   Host.on_call(Sketchup.singleton_class, :status_text=,
    #                matching: ->(_, args) { args.first.start_with?('Carvex: done') }) { ... }
    #
    # The block gets the receiver and the arguments; an error it raises reaches the caller as an
    # error of the host call would. Answers a CallHook, which tells whether it ran (`fired?`) and
    # can be cancelled. A method is wrapped only while a hook on it waits: without hooks no call
    # pays anything.
    def on_call(owner, name, nth: 1, after: false, matching: nil, &block)
      raise ArgumentError, 'Host.on_call needs a block' unless block
      raise ArgumentError, "#{owner} has no method #{name}" unless owner.method_defined?(name) || owner.private_method_defined?(name)
      raise ArgumentError, 'nth counts from 1' unless nth.is_a?(Integer) && nth >= 1

      hook = CallHook.new(owner, name, nth, after, matching, block)
      waiting = call_hooks[[owner, name]] ||= []
      waiting << hook
      wrap_for_hooks(owner, name) if waiting.size == 1
      hook
    end

    # The hooks still waiting, by [owner, method name].
    def call_hooks
      @call_hooks ||= {}
    end

    # Called by the wrapper of a hooked method: counts the call for each waiting hook and runs
    # those whose turn it is, before the call (`after` false) or after it.
    def run_call_hooks(owner, name, receiver, args, after)
      waiting = call_hooks[[owner, name]]
      return unless waiting

      waiting.dup.each do |hook|
        next unless after ? hook.take_turn_after(receiver) : hook.count(receiver, args)

        forget_call_hook(hook)
        hook.run(receiver, args)
      end
    end

    def forget_call_hook(hook)
      waiting = call_hooks[[hook.owner, hook.name]]
      return unless waiting&.delete(hook)
      return unless waiting.empty?

      call_hooks.delete([hook.owner, hook.name])
      mod = hook_wrappers[[hook.owner, hook.name]]
      mod.send(:remove_method, hook.name) if mod&.method_defined?(hook.name, false) || mod&.private_method_defined?(hook.name, false)
    end

    # Runs a recorded method's body as the host's own work (quietly), timed when it is an
    # outermost call and `time_api` is on.
    def api_call(owner, name, &body)
      return quietly(&body) if @quiet || !@api_timed

      started = clock
      outer = @api_partial
      @api_partial = 0.0
      begin
        quietly(&body)
      ensure
        took = @api_partial + clock - started
        @api_partial = outer
        entry = @api_by_method[owner][name]
        entry[0] += took
        entry[1] += 1
      end
    end

    # Benchmarks: from this call on, each outermost call of a recorded method adds its seconds,
    # from its start to its return less the extension's code that the host runs inside it
    # (`guarded`), to `api_seconds_by_method`: { "Class#method" => [seconds, calls] }. The
    # extension's calls of methods that are not recorded (points, vectors, polygon meshes, Ruby's
    # own classes) are not counted.
    def time_api
      @api_timed = true
      @api_partial = 0.0
      @api_by_method ||= Hash.new { |h, owner| h[owner] = Hash.new { |m, name| m[name] = [0.0, 0] } }
    end

    def api_seconds_by_method
      (@api_by_method || {}).flat_map do |owner, methods|
        label = owner.singleton_class? ? "#{owner.inspect[/#<Class:(.*)>/, 1]}." : "#{owner.name}#"
        methods.map { |name, (seconds, calls)| ["#{label}#{name}", [seconds, calls]] }
      end.to_h
    end

    # Host version text answered by Sketchup.version; env HOST_VERSION sets it for a whole process.
    def version
      @version ||= ENV.fetch('HOST_VERSION', '').empty? ? DEFAULT_VERSION : ENV['HOST_VERSION']
    end

    attr_writer :version

    # Whether the host is the professional edition (Sketchup.is_pro?); env HOST_PRO=0/false/no
    # makes it the free edition, anything else or nothing the professional one.
    def pro?
      @pro = !%w[0 false no].include?(ENV.fetch('HOST_PRO', '').downcase) if @pro.nil?
      @pro
    end

    attr_writer :pro

    # The user's documents folder as the extension's toolkit finds it on Linux (wxStandardPaths
    # with GTK): the XDG_DOCUMENTS_DIR line of user-dirs.dirs in $XDG_CONFIG_HOME (or ~/.config),
    # "$HOME" in it replaced by the home folder; without that file or line, the home folder itself.
    # The XDG_DOCUMENTS_DIR environment variable is not consulted. On Windows the shell's
    # documents folder (CSIDL_PERSONAL), as wxWidgets' MSW port asks for it.
    def documents_folder
      return windows_documents_folder if RUBY_PLATFORM.match?(/mingw|mswin/)

      home = ENV.fetch('HOME', '')
      config = ENV.fetch('XDG_CONFIG_HOME', '')
      config = File.join(home, '.config') if config.empty?
      dirs_file = File.join(config, 'user-dirs.dirs')
      if File.file?(dirs_file)
        File.foreach(dirs_file) do |line|
          next unless (m = line.match(/^\s*XDG_DOCUMENTS_DIR\s*=\s*"?([^"\n]*)"?/))
          return m[1].sub('$HOME', home)
        end
      end
      home
    end

    def windows_documents_folder
      require 'fiddle'
      shell32 = Fiddle.dlopen('shell32.dll')
      folder_path = Fiddle::Function.new(shell32['SHGetFolderPathW'], [Fiddle::TYPE_VOIDP, Fiddle::TYPE_INT,
                                                                       Fiddle::TYPE_VOIDP, Fiddle::TYPE_INT,
                                                                       Fiddle::TYPE_VOIDP], Fiddle::TYPE_INT)
      buffer = Fiddle::Pointer.malloc(2 * 260, Fiddle::RUBY_FREE)
      return '' unless folder_path.call(nil, 5, nil, 0, buffer).zero? # CSIDL_PERSONAL

      wide = buffer.to_str(2 * 260).force_encoding(Encoding::UTF_16LE)
      wide[0, wide.index("\0".encode(Encoding::UTF_16LE)) || wide.size].encode(Encoding::UTF_8).tr('\\', '/')
    end

    # Errors raised inside callbacks that the host ran (timer blocks, observers, tools). The host
    # reports and swallows them, as the modeller prints them to its Ruby console.
    def errors
      @errors ||= []
    end

    # Runs one callback the way the host does: an error is reported on stderr and kept in
    # Host.errors, and the caller goes on. Answers the callback's result, or nil after an error.
    def guarded(what)
      quiet = @quiet
      @quiet = false
      # The callback's time is not the time of the timed call it runs in (see `api_call`).
      started = clock if quiet && @api_timed
      yield
    rescue StandardError, ScriptError => e
      errors << e
      warn "host: error in #{what}: #{e.class}: #{e.message}"
      warn e.backtrace.first(5).map { |l| "    #{l}" } if e.backtrace
      nil
    ensure
      @quiet = quiet
      @api_partial -= clock - started if started
    end

    # Calls `callback` with `args` on each observer that answers it.
    def notify(observers, callback, *args)
      observers.dup.each do |observer|
        next unless observer.respond_to?(callback)
        guarded("#{label(observer)}.#{callback}") { observer.public_send(callback, *args) }
      end
    end

    # Values that a scenario hands back to its test through the report.
    def notes
      @notes ||= {}
    end

    def note(key, value)
      notes[key.to_s] = value
    end

    # Forgets everything recorded and every fact that was set; an in-process test starts with it.
    # Other files of the stand-in add their own state to it through `on_reset`.
    def reset!
      @calls = []
      @quiet = false
      @errors = []
      @notes = {}
      @version = nil
      @pro = nil
      resetters.each(&:call)
    end

    def on_reset(&block)
      resetters << block
    end

    # What happened in this process, in plain JSON values: calls with receivers and objects
    # written as labels ("Sketchup", "UI", "#<Sketchup::Model>", "Point3d(1, 2, 3)").
    def report
      {
        'version' => version,
        'pro' => pro?,
        'documents_folder' => documents_folder,
        'calls' => calls.map { |r, m, args| [label(r), m.to_s, plain(args)] },
        'errors' => errors.map { |e| "#{e.class}: #{e.message}" },
        'notes' => plain(notes)
      }.merge(report_sections.to_h { |name, section| [name, plain(section.call)] })
    end

    # Other files add what they keep (timers, message boxes, ...) to the report through this.
    def report_section(name, &block)
      report_sections[name] = block
    end

    def write_report(path)
      File.write(path, JSON.pretty_generate(report))
    end

    def label(object)
      case object
      when Module then object.name || object.inspect
      when nil, true, false, Numeric, String, Symbol then object.inspect
      else
        own_inspect = object.method(:inspect).owner != Kernel
        own_inspect ? object.inspect : "#<#{object.class.name}>"
      end
    end

    def plain(value)
      case value
      when nil, true, false, Integer, String then value
      when Float then value.finite? ? value : value.to_s
      when Symbol then value.to_s
      when Array then value.map { |v| plain(v) }
      when Hash then value.to_h { |k, v| [k.to_s, plain(v)] }
      else label(value)
      end
    end

    private

    def resetters
      @resetters ||= []
    end

    def report_sections
      @report_sections ||= {}
    end

    # One module per hooked method, prepended to its owner the first time a hook waits on it, in
    # front of the call recorder; it holds the method only while hooks wait.
    def hook_wrappers
      @hook_wrappers ||= {}
    end

    def wrap_for_hooks(owner, name)
      mod = hook_wrappers[[owner, name]] ||= Module.new.tap { |m| owner.prepend(m) }
      mod.send(:define_method, name) do |*args, **options, &block|
        return super(*args, **options, &block) if Host.quiet?

        Host.run_call_hooks(owner, name, self, args, false)
        result = super(*args, **options, &block)
        Host.run_call_hooks(owner, name, self, args, true)
        result
      end
    end
  end

  # A block waiting for the nth counted call of a host method (Host.on_call).
  class CallHook
    attr_reader :owner, :name, :nth, :after, :seen

    def initialize(owner, name, nth, after, matching, block)
      @owner = owner
      @name = name
      @nth = nth
      @after = after
      @matching = matching
      @block = block
      @seen = 0
      @fired = false
    end

    def fired? = @fired

    # Counts a call that is about to run; true when the block runs before it.
    def count(receiver, args)
      return false if @matching && !@matching.call(receiver, args)

      @seen += 1
      @due_after = receiver if @after && @seen == @nth
      !@after && @seen == @nth
    end

    # After a call returned: true when it was the nth counted one and the block runs now.
    def take_turn_after(receiver)
      return false unless defined?(@due_after) && @due_after.equal?(receiver)

      remove_instance_variable(:@due_after)
      true
    end

    def run(receiver, args)
      @fired = true
      @block.call(receiver, args)
    end

    def cancel
      Host.forget_call_hook(self)
      nil
    end

    def inspect = "#<Host::CallHook #{owner}##{name} nth #{nth}#{after ? ' after' : ''}>"
  end

  on_reset { call_hooks.values.flatten.each(&:cancel) }
end
