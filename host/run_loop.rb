# The host's run loop: each step runs the timers that fell due and delivers native window events.
#
# The extension's windows are GTK windows (wxWidgets on Linux). Their events, and wxWidgets'
# own timers, arrive through GLib's default main context, which the host's loop iterates without
# blocking, as the modeller's own message loop would. Before any GTK code is loaded the context
# is empty and iterating it does nothing.

require 'fiddle'

module Host
  # Pause between two steps of the run loop.
  STEP_PAUSE = 0.01

  # Dispatches what is pending in GLib's default main context.
  module NativeEvents
    # Iterations per step at most, so that a source that is always ready cannot stall the loop.
    LIMIT = 1000

    # Answers how many iterations dispatched something (0 when GLib is not available).
    def self.pump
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

  class << self
    # One step of the loop: the timers move on by the real time since the previous step, then the
    # pending native events are delivered. Nothing runs once the host has begun to quit.
    def step
      now = clock
      elapsed = now - @last_step_at
      @last_step_at = now
      return if quitting?

      timers.advance(elapsed, catch_up: false, stop_when: -> { quitting? })
      NativeEvents.pump unless quitting?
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
  on_reset { @last_step_at = clock }
end
