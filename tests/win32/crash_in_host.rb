# The sessions of tests/win32/crash_in_host.sh inside the host stand-in under wine, one per host
# process (a crash report runs once per process), named by CRASH_CASE:
#   exception    first what is no crash: an update that fails inside the product (it says so in the
#                status text) and a Ruby error raised by a host call inside "picked" (it comes back
#                to the Ruby caller); then a C++ exception that the product does not catch escapes
#                "run": the user is asked, the dump is uploaded and the user thanked; a fault in
#                "picked" afterwards is swallowed and "onTimer" does nothing
#   fault        a real fault in "run", with the upload host unreachable or not configured (the
#                script's services file): the user is told that the report was not sent and where
#                the dump is, and the dump stays there
#   empty_dump   a real fault in "picked" whose dump is emptied while the user is asked: not sent
#   no_temp      a real fault in "run" with a temporary folder that is not there: no dump, nobody
#                asked (the log says why)
# The temporary folder, where the dump is written, has a name that only wide text holds and a path
# longer than MAX_PATH, which the system's GetTempPathW does not answer. The session writes what
# the script checks into CRASH_OUT/<case>.txt: the name of the dump the user was told of, or the
# folder where none could be written.
require 'fiddle'
require 'fileutils'
require 'tmpdir'
require_relative '../../scripts/session_helpers'
require_relative 'wide_files'

M = CarvexLite
W = M::WindowTest
CASE = ENV.fetch('CRASH_CASE')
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

def boxes(text) = Host.messageboxes.map(&:first).select { |box| box.include?(text) }
def questions = boxes('has stopped working')
def comparable(path) = path.tr('\\', '/').downcase

# The temporary folder of this process: one whose name no narrow code page holds, longer than
# MAX_PATH (in no_temp, one in it that is not there).
BASE = File.join(Dir.tmpdir, "carvex #{CASE} \u03a9\u4e2d \u00fc\u{1F600}")
tmp = BASE
tmp = File.join(tmp, "Tempor\u00e4re Dateien \u05d6\u05de\u05e0\u05d9\u05d9\u05dd \u4e34\u65f6") while tmp.size <= 300
TMP = tmp
FileUtils.mkdir_p(TMP)
TEMP_FOLDER = CASE == 'no_temp' ? File.join(TMP, 'missing') : TMP
ENV['TMP'] = ENV['TEMP'] = TEMP_FOLDER.tr('/', '\\')
def dumps = (WideFiles.children(TMP) || []).grep(/\.dmp\z/).map { |name| File.join(TMP, name) }

# What the user sees while asked: the dump is there already; in the case empty_dump it is
# emptied then.
$dumps_when_asked = nil
UI.singleton_class.prepend(Module.new do
  def messagebox(text, *rest)
    raise IOError, 'the host refused the box' if $refuse_boxes && text.include?('selection is not a solid')

    if text.include?('has stopped working')
      $dumps_when_asked = dumps
      $dumps_when_asked.each { |dump| File.truncate(dump, 0) } if CASE == 'empty_dump'
    end
    super
  end
end)

host_window = CREATE.call(0, wide('STATIC'), wide('Model - SketchUp Make 2017'), WS_OVERLAPPEDWINDOW_VISIBLE,
                          40, 40, 400, 300, nil, nil, nil, nil)
check(!host_window.null?, 'a host window titled "... SketchUp ..."')
model = Host.new_model
if CASE == 'exception'
  # For an update that fails inside the product: an operand that is not closed.
  open_shell = model.entities.add_group
  box(open_shell.entities, [0, 0, 0], [2, 2, 2]).first.erase!
  open_shell.set_attribute('CarvexSketchup', 'TreeDataIDs', [2])
  solid(model, [1, 1, 1], [3, 3, 3], [3])
end
Host.run_loop(seconds: 0.5)
check(!W.foreground_idle.nil?, 'the idle hook is installed')

# A failure of the product's own code that reaches no guard, then the first failure that does in
# `entry` ("run" or "picked"), armed with `arm`: the user is asked once, the entry answers false,
# and the host's window is enabled again.
def first_failure(entry, arm)
  check(W.send(arm, entry), "#{arm == :throw_next ? 'a C++ exception' : 'a fault'} armed in \"#{entry}\"")
  result = entry == 'run' ? M.run : M.picked(Host.active_model.entities.first)
  check(result == false, "\"#{entry}\" returns false after the failure (#{result.inspect})")
  check(questions.size == 1, "the user was asked once (#{Host.messageboxes.inspect})")
  check($dumps_when_asked&.size == 1, "the dump was there when the user was asked (#{$dumps_when_asked.inspect})")
end

case CASE
when 'exception'
  # Contained by the product: the update over the operand that is not closed fails and says so.
  M.run
  Host.run_loop(seconds: 0.6)
  failed = Host.status_texts.grep(/update failed/)
  check(failed.size == 1 && failed[0].start_with?('Carvex: update failed: '),
        "the update that failed says so in the status text (#{failed.inspect})")
  M.run
  # A Ruby error raised by a host call inside "picked" goes back to the caller.
  $refuse_boxes = true
  error = begin
    M.picked(42)
    nil
  rescue IOError => e
    e.message
  end
  $refuse_boxes = false
  check(error == 'the host refused the box', "the host's error reached the caller of \"picked\" (#{error.inspect})")
  check(questions.empty?, "neither of them is a crash: nobody was asked (#{Host.messageboxes.inspect})")
  check(M.onTimer == true, '"onTimer" still runs')

  first_failure('run', :throw_next)
  thanks = boxes('Report sent, thanks for helping!')
  check(thanks.size == 1, 'the user was thanked after the upload')
  check(dumps.empty?, "the dump sent is gone from the temporary folder (#{dumps.inspect})")
  check(ENABLED.call(host_window) != 0, 'the host window is enabled again')

  check(W.fault_next('picked'), 'a fault armed in "picked"')
  result = M.picked(Host.active_model.entities.first)
  check(result == false, "\"picked\" returns false after the second failure (#{result.inspect})")
  check(questions.size == 1, 'no second question: a later failure is swallowed')
  check(ENABLED.call(host_window) != 0, 'the host window is still enabled')
  Host.run_loop(seconds: 0.5)
  check(M.onTimer == false, '"onTimer" does nothing after a failure')
when 'fault', 'empty_dump'
  first_failure(CASE == 'fault' ? 'run' : 'picked', :fault_next)
  check(boxes('Report sent').empty?, 'nobody was thanked')
  told = boxes('Report not sent')
  check(told.size == 1, "the user was told that the report was not sent (#{Host.messageboxes.inspect})")
  dump = $dumps_when_asked.first
  lines = told[0].lines.map(&:chomp)
  check(lines[0..1] == ['Report not sent', 'Sorry, the report could not be sent. It was kept in this file:'],
        "the box's caption and message (#{lines.inspect})")
  check(comparable(lines[2]) == comparable(dump), "the box names the dump (#{lines[2]} for #{dump})")
  check(File.exist?(dump), 'the dump is still there')
  size = File.size(dump)
  check(CASE == 'fault' ? size > 1024 : size.zero?, "the dump kept is the one written (#{size} bytes)")
  check(ENABLED.call(host_window) != 0, 'the host window is enabled again')
  Host.run_loop(seconds: 0.3)
  check(M.onTimer == false, '"onTimer" does nothing after a failure')
  File.write(File.join(ENV.fetch('CRASH_OUT'), "#{CASE}.txt"), "#{File.basename(dump)}\n")
  File.delete(dump)
when 'no_temp'
  check(W.fault_next('run'), 'a fault armed in "run"')
  result = M.run
  check(result == false, "\"run\" returns false after the failure (#{result.inspect})")
  check(questions.empty? && $dumps_when_asked.nil?, "nobody was asked: there is no dump (#{Host.messageboxes.inspect})")
  check(dumps.empty?, "no dump (#{dumps.inspect})")
  check(ENABLED.call(host_window) != 0, 'the host window is enabled again')
  File.write(File.join(ENV.fetch('CRASH_OUT'), "#{CASE}.txt"), "#{TEMP_FOLDER.tr('/', '\\')}\n")
else
  check(false, "a case of this session (#{CASE})")
end
WideFiles.remove_tree(BASE)
