# Runs an extension inside the host stand-in, as the modeller would.
#
#   ruby host/run.rb [EXTENSION.so] [--seconds N] [--setup FILE]... [--script FILE]...
#                    [--report FILE] [--quiet]
#
# Loads the stand-in, loads each setup script (what the host holds before the extension starts:
# an open model, preset message box answers, ...), requires the extension by its path (which calls its Init_ function), loads
# each script in order (a script drives the host through `Host` and the API, and may run the loop
# and quit itself), runs the host's loop for N seconds (default 2) unless the host already quit,
# and then quits the host, which tells the application observers onQuit. Finally it prints what
# happened; --report also writes the stand-in's report (calls, errors, notes, ...) as JSON.
#
# Exit status: 0 when everything ran, 1 when the extension could not be loaded, a script failed
# or the host caught errors in callbacks, 2 for a wrong command line.

require_relative 'sketchup'

module Host
  class Launcher
    # The extension's Ruby module is named in the identity file that the build writes beside the
    # library; nil when there is none.
    def self.module_name(extension)
      identity = extension && File.join(File.dirname(extension), 'product_identity.rb')
      return nil unless identity && File.file?(identity)

      require identity
      ProductIdentity::MODULE_NAME
    end

    Options = Struct.new(:extension, :seconds, :setups, :scripts, :report, :quiet)

    def self.usage
      'usage: ruby host/run.rb [EXTENSION.so] [--seconds N] [--setup FILE]... [--script FILE]... ' \
        '[--report FILE] [--quiet]'
    end

    def self.parse(argv)
      options = Options.new(nil, 2.0, [], [], nil, false)
      args = argv.dup
      until args.empty?
        arg = args.shift
        case arg
        when '--seconds' then options.seconds = Float(args.shift || raise(ArgumentError, '--seconds needs a number'))
        when '--setup' then options.setups << (args.shift || raise(ArgumentError, '--setup needs a file'))
        when '--script' then options.scripts << (args.shift || raise(ArgumentError, '--script needs a file'))
        when '--report' then options.report = args.shift || raise(ArgumentError, '--report needs a file')
        when '--quiet' then options.quiet = true
        when /\A-/ then raise ArgumentError, "unknown option #{arg}"
        else
          raise ArgumentError, 'only one extension can be given' if options.extension

          options.extension = File.expand_path(arg)
        end
      end
      options.scripts.map! { |script| File.expand_path(script) }
      options.setups.map! { |script| File.expand_path(script) }
      options.report &&= File.expand_path(options.report)
      options
    end

    def initialize(options)
      @options = options
      @failures = []
    end

    def run
      at_exit { Host.write_report(@options.report) } if @options.report
      @options.setups.each { |script| run_script(script) }
      load_extension if @options.extension
      @options.scripts.each { |script| run_script(script) }
      Host.run_loop(seconds: @options.seconds) unless Host.quitting?
      Host.quit
      summarise unless @options.quiet
      @failures.empty? && Host.errors.empty? ? 0 : 1
    end

    private

    def load_extension
      started = Host.clock
      require @options.extension
      @load_seconds = Host.clock - started
    rescue StandardError, ScriptError => e
      fail_with("could not load the extension #{@options.extension}", e)
    end

    def run_script(script)
      load script
    rescue StandardError, ScriptError => e
      fail_with("script #{script} failed", e)
    end

    def fail_with(what, error)
      @failures << "#{what}: #{error.class}: #{error.message}"
      warn "host: #{@failures.last}"
      warn error.backtrace.first(8).map { |l| "    #{l}" } if error.backtrace
    end

    def summarise
      puts "host: version #{Host.version} (#{Host.pro? ? 'professional' : 'free'} edition)"
      if @options.extension
        loaded = @load_seconds ? format('loaded in %.2f s', @load_seconds) : 'NOT loaded'
        puts "extension: #{@options.extension} #{loaded}"
      end
      summarise_module
      summarise_log_file
      puts "timers: #{Host.calls_to(UI, :start_timer).size} started, #{Host.timers.ids.size} still running"
      puts "status texts: #{Host.status_texts.size}, message boxes: #{Host.messageboxes.size}, " \
           "opened pages: #{Host.opened_urls.size}"
      puts "quit: onQuit sent to #{Host.app_observers.size} application observer(s)"
      puts "host calls: #{Host.calls.size}#{call_counts}"
      puts "errors: #{(@failures + Host.errors.map { |e| "#{e.class}: #{e.message}" }).join('; ').then { |t| t.empty? ? 'none' : t }}"
    end

    def summarise_module
      module_name = Launcher.module_name(@options.extension)
      unless module_name
        puts 'module: unknown (no product_identity.rb beside the extension)'
        return
      end

      if Object.const_defined?(module_name)
        functions = Object.const_get(module_name).singleton_methods(false).sort
        puts "module #{module_name}: defined, #{functions.size} module functions: #{functions.join(', ')}"
      else
        puts "module #{module_name}: not defined"
      end
    end

    def summarise_log_file
      module_name = Launcher.module_name(@options.extension)
      return unless module_name

      log_file = File.join(Host.documents_folder, module_name, 'tmp', "#{module_name}.log")
      if File.file?(log_file)
        puts "log file: #{log_file} (#{File.foreach(log_file).count} lines)"
      else
        puts "log file: #{log_file} (missing)"
      end
    end

    def call_counts
      counts = Host.calls.map { |r, m, _| "#{Host.label(r)}.#{m}" }.tally
      return '' if counts.empty?

      ' (' + counts.sort_by { |name, n| [-n, name] }.map { |name, n| "#{name} x#{n}" }.join(', ') + ')'
    end
  end
end

if $PROGRAM_NAME == __FILE__
  begin
    options = Host::Launcher.parse(ARGV)
  rescue ArgumentError => e
    warn "#{e.message}\n#{Host::Launcher.usage}"
    exit 2
  end
  exit Host::Launcher.new(options).run
end
