# Shared helpers of the Ruby end-to-end tests.
#
# The extension starts once per process, so every scenario runs in a fresh `ruby` child: the host
# stand-in's launcher (host/run.rb) loads the stand-in, runs the scenario's setup script, requires
# the extension from the path in CARVEX_EXTENSION, runs the scenario script, runs the host's loop
# for `seconds` unless the script quit the host, and quits the host. The child gets a fresh
# temporary home folder; afterwards the test receives its exit status, its output, every file
# it left under that home folder and the stand-in's report (calls, errors, notes, ...).
#
#   class StartupTest < E2E::Test
#     def test_log_file
#       result = run_host('Host.run_loop(seconds: 0.5)')
#       assert_equal "CarvexLite log\n", result.log_file
#     end
#   end
#
# The home folder: HOME is a fresh empty folder, and XDG_CONFIG_HOME, XDG_CACHE_HOME and
# XDG_DATA_HOME point beside it, so the toolkit finds no user-dirs.dirs and the documents folder
# is HOME itself (the extension's folder is then $HOME/CarvexLite). `documents: 'Documents'`
# writes a user-dirs.dirs that makes $HOME/Documents the documents folder instead.
#
# Scenarios with the extension need a display (the extension opens GTK windows); the ctest entry
# runs the whole suite under xvfb-run. Without CARVEX_EXTENSION or DISPLAY they are skipped.

ENV['MT_CPU'] ||= '4' # scenarios that run in parallel each start a host process
require 'minitest/autorun'
require 'fileutils'
require 'io/wait'
require 'json'
require 'rbconfig'
require 'tmpdir'

module E2E
  ROOT = File.expand_path('../..', __dir__)
  LAUNCHER = File.join(ROOT, 'host', 'run.rb')
  HTTP_SERVER = File.join(ROOT, 'tests', 'support', 'http_server.py')
  DEFAULT_TIMEOUT = 60
  # Scenario code: the helpers the host sessions share (scripts/session_helpers.rb): `box`, `solid`,
  # and the main window's tools, `add`, `pick` and `edit` through its test seam.
  BOX = "require #{File.join(ROOT, 'scripts', 'session_helpers.rb').inspect}\n"

  def self.extension_path
    path = ENV.fetch('CARVEX_EXTENSION', '')
    path.empty? ? nil : File.expand_path(path)
  end

  # The extension's Ruby module, from the identity file that the build writes beside the library
  # (nil without an extension).
  def self.module_name
    return @module_name if defined?(@module_name)

    identity = extension_path && File.join(File.dirname(extension_path), 'product_identity.rb')
    @module_name = if identity && File.file?(identity)
                     require identity
                     ProductIdentity::MODULE_NAME
                   end
  end

  def self.monotonic
    Process.clock_gettime(Process::CLOCK_MONOTONIC)
  end

  # What one scenario's host process did.
  Result = Struct.new(:status, :stdout, :stderr, :files, :report, :documents, keyword_init: true) do
    def success?
      status.success?
    end

    # Every host call as [receiver label, method name, plain arguments], e.g.
    # ["UI", "start_timer", [0.1, true]] or ["Sketchup", "add_observer", ["#<CarvexLite::AppObserver>"]].
    def calls
      report.fetch('calls', [])
    end

    # The argument lists of the calls of `method` on `receiver` ("Sketchup", "UI", "#<Sketchup::Model>").
    def calls_to(receiver, method)
      calls.select { |r, m, _| r == receiver && m == method.to_s }.map(&:last)
    end

    # What the scenario handed back with Host.note(key, value).
    def notes
      report.fetch('notes', {})
    end

    # Errors the host caught in callbacks (timer blocks, observers, tools).
    def errors
      report.fetch('errors', [])
    end

    # A file under the home folder, by its path relative to it; nil when missing.
    def file(relative)
      files[relative]
    end

    # A file of the extension's own folder in the documents folder ("tmp/CarvexLite.log").
    def user_file(relative)
      files[File.join(*[documents, E2E.module_name, relative].compact)]
    end

    def log_file
      user_file("tmp/#{E2E.module_name}.log")
    end

    # The output of the host process, for failure messages.
    def describe
      "exit status #{status.exitstatus.inspect}\n--- stdout\n#{stdout}\n--- stderr\n#{stderr}"
    end
  end

  module Scenarios
    # Runs one scenario in a fresh host process and answers its Result.
    #
    # script       Ruby text run after the extension was loaded (nil: none)
    # setup        Ruby text run before the extension is loaded (open a model, preset answers, ...)
    # extension    false runs the stand-in alone; true skips the test when CARVEX_EXTENSION is unset
    # seconds      how long the host's loop runs after the script, unless the script quit the host
    # version, pro the host's version text and edition (HOST_VERSION, HOST_PRO); nil: the defaults
    # home_files   { "path/under/home" => contents } written before the start
    # documents    a folder under home that user-dirs.dirs makes the documents folder
    # env          more environment for the child (a nil value removes a variable)
    # timeout      seconds after which the child is killed and the test fails
    def run_host(script = nil, setup: nil, extension: true, seconds: 0, version: nil, pro: nil,
                 home_files: {}, documents: nil, env: {}, timeout: DEFAULT_TIMEOUT)
      require_extension if extension
      Dir.mktmpdir('carvex-e2e-') do |dir|
        home = File.join(dir, 'home')
        FileUtils.mkdir_p([home, File.join(dir, 'config'), File.join(dir, 'cache'), File.join(dir, 'data')])
        write_documents_setting(dir, documents) if documents
        home_files.each do |path, contents|
          FileUtils.mkdir_p(File.dirname(File.join(home, path)))
          File.binwrite(File.join(home, path), contents)
        end

        argv = []
        argv += ['--setup', write_script(dir, 'setup.rb', setup)] if setup
        argv << E2E.extension_path if extension
        argv += ['--script', write_script(dir, 'scenario.rb', script)] if script
        argv += ['--seconds', seconds.to_s, '--report', File.join(dir, 'report.json'), '--quiet']

        child_env = {
          'HOME' => home,
          'XDG_CONFIG_HOME' => File.join(dir, 'config'),
          'XDG_CACHE_HOME' => File.join(dir, 'cache'),
          'XDG_DATA_HOME' => File.join(dir, 'data'),
          'HOST_VERSION' => version,
          'HOST_PRO' => pro.nil? ? nil : (pro ? '1' : '0'),
          'NO_AT_BRIDGE' => '1'
        }.merge(env)
        status = spawn_host(argv, child_env, dir, timeout)
        report_file = File.join(dir, 'report.json')
        Result.new(status: status,
                   stdout: File.read(File.join(dir, 'stdout.txt')),
                   stderr: File.read(File.join(dir, 'stderr.txt')),
                   files: files_under(home),
                   report: File.exist?(report_file) ? JSON.parse(File.read(report_file)) : {},
                   documents: documents)
      end
    end

    # run_host with the extension in test mode: message boxes and pages go to the host's UI module
    # (recorded, never modal), a wxWidgets assertion aborts the process. `env` adds to that.
    def run_in_test_mode(script = nil, env: {}, **options)
      run_host(script, env: { 'CARVEX_TEST_MODE' => '1' }.merge(env), **options)
    end

    # run_in_test_mode for a scenario that must end well without Ruby errors; answers its Result.
    def run_checked(script, **options)
      result = run_in_test_mode(script, **options)
      assert result.success?, result.describe
      assert_empty result.errors
      result
    end

    # Starts the test HTTP server (tests/support/http_server.py, its options documented at the top
    # of that file) for the block and stops it afterwards: `with_http_server('--mode', 'slow') { |s| ... }`.
    def with_http_server(*options)
      server = HttpServer.new(*options)
      yield server
    ensure
      server&.stop
    end

    private

    def require_extension
      skip 'CARVEX_EXTENSION is not set: no extension to load' unless E2E.extension_path
      skip 'no DISPLAY: the extension needs one (run under xvfb-run)' if ENV.fetch('DISPLAY', '').empty?
      flunk "CARVEX_EXTENSION names a missing file: #{E2E.extension_path}" unless File.file?(E2E.extension_path)
    end

    def write_script(dir, name, text)
      File.join(dir, name).tap { |path| File.write(path, text) }
    end

    def write_documents_setting(dir, documents)
      FileUtils.mkdir_p(File.join(dir, 'home', documents))
      File.write(File.join(dir, 'config', 'user-dirs.dirs'), %(XDG_DOCUMENTS_DIR="$HOME/#{documents}"\n))
    end

    # Runs the launcher in its own process group; kills the group when it outlives the timeout.
    def spawn_host(argv, env, dir, timeout)
      pid = Process.spawn(env, RbConfig.ruby, LAUNCHER, *argv, chdir: dir, in: File::NULL,
                          out: File.join(dir, 'stdout.txt'), err: File.join(dir, 'stderr.txt'), pgroup: true)
      deadline = E2E.monotonic + timeout
      loop do
        _, status = Process.wait2(pid, Process::WNOHANG)
        return status if status

        if E2E.monotonic > deadline
          begin
            Process.kill('KILL', -pid)
          rescue Errno::ESRCH
            nil
          end
          Process.wait(pid)
          flunk "host process timed out after #{timeout} s and was killed\n--- stdout\n" \
                "#{File.read(File.join(dir, 'stdout.txt'))}\n--- stderr\n#{File.read(File.join(dir, 'stderr.txt'))}"
        end
        sleep 0.05
      end
    end

    def files_under(folder)
      Dir.glob('**/*', File::FNM_DOTMATCH, base: folder)
         .select { |path| File.file?(File.join(folder, path)) }
         .sort.to_h { |path| [path, File.binread(File.join(folder, path))] }
    end
  end

  # The test HTTP server on 127.0.0.1 (tests/support/http_server.py): started with Debian's
  # python3, it prints "PORT <n>" first and records one line per request in a file of its own.
  class HttpServer
    attr_reader :port

    def initialize(*options, start_timeout: 20)
      @dir = Dir.mktmpdir('carvex-http-')
      @record_file = File.join(@dir, 'requests.txt')
      File.write(@record_file, '')
      @stdout, child_out = IO.pipe
      @pid = Process.spawn('/usr/bin/python3', HTTP_SERVER, '--record', @record_file, *options,
                           out: child_out, in: File::NULL)
      child_out.close
      line = @stdout.wait_readable(start_timeout) && @stdout.gets
      @port = line.to_s[/\APORT (\d+)/, 1]&.to_i
      return if @port

      stop
      raise "the test HTTP server did not start (first line: #{line.inspect})"
    end

    def host
      "127.0.0.1:#{port}"
    end

    def url(path = '/')
      "http://#{host}#{path}"
    end

    # The requests recorded so far, one text per request (by default its request line).
    def requests
      File.readlines(@record_file, chomp: true)
    end

    # Waits until at least `count` requests were recorded, or the timeout passed; answers them all.
    def wait_for_requests(count, timeout: 20)
      deadline = E2E.monotonic + timeout
      sleep 0.05 while requests.size < count && E2E.monotonic < deadline
      requests
    end

    def stop
      return unless @pid

      Process.kill('TERM', @pid)
      Process.wait(@pid) unless wait_with_timeout(@pid, 5)
      @pid = nil
      @stdout.close
      FileUtils.remove_entry(@dir)
    rescue Errno::ESRCH, Errno::ECHILD
      @pid = nil
    end

    private

    # Answers true when the process ended in time; kills it otherwise.
    def wait_with_timeout(pid, seconds)
      deadline = E2E.monotonic + seconds
      while E2E.monotonic < deadline
        return true if Process.wait(pid, Process::WNOHANG)

        sleep 0.05
      end
      Process.kill('KILL', pid)
      false
    end
  end

  # Base class of end-to-end tests.
  class Test < Minitest::Test
    include Scenarios
  end
end
