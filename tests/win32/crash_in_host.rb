# The session of tests/win32/crash_in_host.sh inside the host stand-in under wine: a top-level
# window of the host (its title holds "SketchUp"), then a real fault in "run" and one in "picked".
require 'fiddle'

M = CarvexLite
W = M::WindowTest
USER32 = Fiddle.dlopen('user32.dll')
def user32(name, args, result = Fiddle::TYPE_INT)
  Fiddle::Function.new(USER32[name], args, result)
end
CREATE = user32('CreateWindowExW', [Fiddle::TYPE_INT, Fiddle::TYPE_VOIDP, Fiddle::TYPE_VOIDP, Fiddle::TYPE_INT,
                                    Fiddle::TYPE_INT, Fiddle::TYPE_INT, Fiddle::TYPE_INT, Fiddle::TYPE_INT,
                                    Fiddle::TYPE_VOIDP, Fiddle::TYPE_VOIDP, Fiddle::TYPE_VOIDP, Fiddle::TYPE_VOIDP],
                Fiddle::TYPE_VOIDP)
ENABLED = user32('IsWindowEnabled', [Fiddle::TYPE_VOIDP])
WS_OVERLAPPEDWINDOW_VISIBLE = 0x10CF0000

def wide(text) = (text + "\0").encode(Encoding::UTF_16LE)

def check(ok, what)
  puts "  #{ok ? 'ok' : 'FAILED'}: #{what}"
  exit 1 unless ok
end

host_window = CREATE.call(0, wide('STATIC'), wide('Model - SketchUp Make 2017'), WS_OVERLAPPEDWINDOW_VISIBLE,
                          40, 40, 400, 300, nil, nil, nil, nil)
check(!host_window.null?, 'a host window titled "... SketchUp ..."')
Host.new_model
Host.run_loop(seconds: 0.5)

check(W.fault_next('run'), 'a fault armed in "run"')
result = M.run
questions = Host.messageboxes.select { |box| box.to_s.include?('has stopped working') }
check(result == false, "\"run\" returns false after the fault (#{result.inspect})")
check(questions.size == 1, "the user was asked once (#{Host.messageboxes.inspect})")
thanks = Host.messageboxes.count { |box| box.to_s.include?('Report sent, thanks for helping!') }
check(thanks == 1, 'the user was thanked after the upload')
check(ENABLED.call(host_window) != 0, 'the host window is enabled again')

check(W.fault_next('picked'), 'a fault armed in "picked"')
result = M.picked(Host.active_model.entities.first)
check(result == false, "\"picked\" returns false after the second fault (#{result.inspect})")
check(Host.messageboxes.count { |box| box.to_s.include?('has stopped working') } == 1,
      'no second question: a later fault is swallowed')
check(ENABLED.call(host_window) != 0, 'the host window is still enabled')
Host.run_loop(seconds: 0.5)
check(M.onTimer == false, '"onTimer" does nothing after a fault')
