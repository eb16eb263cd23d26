# The host's run loop: each step runs the timers that fell due and delivers native window events.
#
# On Linux the extension's windows are GTK windows (wxWidgets on Linux). Their events, and
# wxWidgets' own timers, arrive through GLib's default main context, which the host's loop
# iterates without blocking, as the modeller's own message loop would. Before any GTK code is
# loaded the context is empty and iterating it does nothing.
#
# On Windows (the x64-mingw32 Ruby) the windows are Win32 windows: each step takes the messages
# of the UI thread's queue as the modeller's message loop does (PeekMessageW, TranslateMessage,
# DispatchMessageW through fiddle) and then runs what the system runs when the thread is about to
# go idle: the foreground-idle hooks. Wine never calls those hooks, so the stand-in runs the
# blocks registered with `Host.on_idle` at that point instead.
require 'fiddle'

module Host
  # Pause between two steps of the run loop.
  STEP_PAUSE = 0.01

  # Dispatches what is pending in GLib's default main context, or on Windows in the UI thread's
  # message queue.
  module NativeEvents
    # Iterations per step at most, so that a source that is always ready cannot stall the loop.
    LIMIT = 1000

    def self.windows?
      RUBY_PLATFORM.match?(/mingw|mswin/)
    end

    # Answers how many iterations dispatched something (0 when GLib is not available).
    def self.pump
      return Win32Messages.pump if windows?
      return 0 unless iteration

      count = 0
      count += 1 while count < LIMIT && iteration.call(nil, 0) != 0
      count
    end

    # g_main_context_iteration(NULL, FALSE). The call keeps Ruby's global lock (need_gvl), since
    # the handlers it runs may call back into Ruby.
    def self.iteration
      return @iteration if defined?(@iteration)

      @iteration =
        begin
          glib = Fiddle.dlopen('libglib-2.0.so.0')
          Fiddle::Function.new(glib['g_main_context_iteration'], [Fiddle::TYPE_VOIDP, Fiddle::TYPE_INT],
                               Fiddle::TYPE_INT, need_gvl: true)
        rescue Fiddle::DLError => e
          warn "host: no GLib, native events are not delivered (#{e.message})"
          nil
        end
    end
  end

  # The UI thread's message queue on Windows, taken as a Win32 message loop takes it.
  module Win32Messages
    PM_REMOVE = 1
    MSG_SIZE = 48 # MSG on x64

    # Takes and dispatches the queued messages, at most LIMIT; answers how many.
    def self.pump
      message = Fiddle::Pointer.malloc(MSG_SIZE, Fiddle::RUBY_FREE)
      count = 0
      while count < NativeEvents::LIMIT && user32[:peek].call(message, nil, 0, 0, PM_REMOVE) != 0
        user32[:translate].call(message)
        user32[:dispatch].call(message)
        count += 1
      end
      count
    end

    # The window procedures that DispatchMessageW runs may call back into Ruby: the calls keep
    # Ruby's global lock (need_gvl).
    def self.user32
      @user32 ||= begin
        library = Fiddle.dlopen('user32.dll')
        function = ->(name, args) { Fiddle::Function.new(library[name], args, Fiddle::TYPE_INT, need_gvl: true) }
        { peek: function.call('PeekMessageW', [Fiddle::TYPE_VOIDP, Fiddle::TYPE_VOIDP, Fiddle::TYPE_INT,
                                                Fiddle::TYPE_INT, Fiddle::TYPE_INT]),
          translate: function.call('TranslateMessage', [Fiddle::TYPE_VOIDP]),
          dispatch: function.call('DispatchMessageW', [Fiddle::TYPE_VOIDP]) }
      end
    end
  end

  class << self
    # Blocks run when the UI thread is about to go idle, after the native events of a step: on
    # Windows in place of the system's foreground-idle hooks, which wine never calls.
    def on_idle(&block)
      idle_blocks << block
    end

    def idle_blocks
      @idle_blocks ||= []
    end

    # One step of the loop: the timers move on by the real time since the previous step, then the
    # pending native events are delivered. Nothing runs once the host has begun to quit.
    def step
      now = clock
      elapsed = now - @last_step_at
      @last_step_at = now
      return if quitting?

      timers.advance(elapsed, catch_up: false, stop_when: -> { quitting? })
      return if quitting?

      NativeEvents.pump
      idle_blocks.each(&:call)
    end

    # Runs steps for `seconds`, or until the host quits, or until the block (when given) answers
    # true after a step. Answers true when the loop ended because the host quit.
    def run_loop(seconds: 2.0)
      deadline = clock + seconds
      until quitting?
        step
        break if block_given? && yield
        break if clock >= deadline

        sleep STEP_PAUSE
      end
      quitting?
    end

    def clock
      Process.clock_gettime(Process::CLOCK_MONOTONIC)
    end
  end

  # Timers count real time from the moment the host is up.
  @last_step_at = clock
  on_reset do
    @last_step_at = clock
    @idle_blocks = []
  end
end
