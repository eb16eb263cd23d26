# The sessions of tests/win32/user_paths.sh, run by the Ruby for Windows under wine as a user whose
# name is not ASCII (wine's USER), with a documents folder of 250 characters in that user's profile
# and the deployment in a plugins folder whose path is not ASCII (USER_PATHS_PLUGINS).
#
#   ruby host/run.rb --script user_paths.rb ...   USER_PATHS_PHASE=first: the extension loaded
#         through the loader in the plugins folder, the automatic update switched off; after quit:
#         the extension's folder, its log (services.conf read) and settings.bin.
#         USER_PATHS_PHASE=second: the setting read back at the start, the same files after quit.
#
# Each check prints a line; a failed one ends the process with status 1.
require_relative 'wide_files'

PROFILE = ENV.fetch('USERPROFILE')
PLUGINS = ENV.fetch('USER_PATHS_PLUGINS')
DOCUMENTS = "#{PROFILE}\\Documents"
FOLDER = "#{DOCUMENTS}\\CarvexLite"
SETTINGS = "#{FOLDER}\\settings\\settings.bin"
LOG = "#{FOLDER}\\tmp\\CarvexLite.log"
CHECK_KEY = 'user_paths_check'
# {"auto_update" => false} in settings.bin: count, key, tag 2 (truth value), 0.
AUTO_UPDATE_FALSE = ([1, 11].pack('V2') + 'auto_update' + [2, 0].pack('V2')).b
AUTO_UPDATE_TOOL = 1006

def check(ok, what)
  puts "  #{ok ? 'ok' : 'FAILED'}: #{what}"
  $stdout.flush
  exit 1 unless ok
end

# What the extension left in the documents folder after a quit.
def check_after_quit(session)
  check(File.directory?("#{FOLDER}\\tmp") && File.directory?("#{FOLDER}\\settings"),
        "#{session}: the extension's folder with tmp and settings")
  log = File.read(LOG, encoding: 'UTF-8')
  check(log.start_with?("CarvexLite log\n"), "#{session}: the log written (#{log.lines.size} lines)")
  check(log.match?(/^configuration: line \d+: unknown key "#{CHECK_KEY}"$/) &&
          !log.include?('configuration: cannot'),
        "#{session}: services.conf of the plugins folder read")
  check(!log.match?(/^settings/), "#{session}: the settings neither ignored nor left unsaved")
  check(File.binread(SETTINGS) == AUTO_UPDATE_FALSE, "#{session}: settings.bin holds the setting")
  left = WideFiles.children("#{FOLDER}\\settings")
  check(left == ['settings.bin'], "#{session}: no temporary file left (#{left.inspect})")
  puts "  the log:"
  log.each_line { |line| puts "    #{line}" }
end

def session(phase)
  user = ENV.fetch('USERNAME')
  check(!user.ascii_only? && PROFILE.end_with?("\\#{user}"), "the user #{user}")
  documents = Host.documents_folder
  check(documents == DOCUMENTS.tr('\\', '/') && documents.size > 240,
        "the documents folder in the profile, #{documents.size} characters")
  check(!File.exist?(FOLDER), 'no extension folder before the first start') if phase == 'first'
  loader = Dir.glob("#{PLUGINS.tr('\\', '/')}/CarvexLiteLoader_2014_*.so").first
  check(loader && !loader.ascii_only?, "the loader in the plugins folder: #{loader}")
  require loader
  check(Object.const_defined?(:CarvexLite), 'the extension started: module CarvexLite defined')
  check(Host.messageboxes.empty?, "no message box (#{Host.messageboxes.inspect})")
  window = CarvexLite::WindowTest
  Host.new_model
  CarvexLite.run
  checked = window.tools.assoc(AUTO_UPDATE_TOOL)[2]
  if phase == 'first'
    check(checked, 'automatic update on: no setting yet')
    window.click_tool(AUTO_UPDATE_TOOL)
    check(!window.tools.assoc(AUTO_UPDATE_TOOL)[2], 'automatic update switched off')
  else
    check(!checked, 'automatic update off: the setting saved at the last quit read back')
  end
  at_exit do
    check_after_quit(phase)
  rescue StandardError => e
    check(false, "#{phase}: #{e.class}: #{e.message}")
  end
end

session(ENV.fetch('USER_PATHS_PHASE'))
