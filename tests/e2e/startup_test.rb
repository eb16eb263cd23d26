# The extension inside a real host process: start-up, its folders and files, the Ruby module and
# its functions, the timer, usage events at a real HTTP server, shutdown, and start-ups that stop
# early (no display, folders or log file that cannot be made, Ruby errors of host calls).

require_relative 'test_helper'

class StartupTest < E2E::Test
  MODULE = 'CarvexLite'
  # The form of {"auto_update" => false} in settings.bin: count, key, tag 2 (truth value), 0.
  AUTO_UPDATE_FALSE = [1, 11].pack('V2') + 'auto_update' + [2, 0].pack('V2')
  EMPTY_SETTINGS = [0].pack('V')

  # Runs the block with a configuration file that points the maker's services at `server`.
  def with_services(server)
    Dir.mktmpdir('carvex-conf-') do |dir|
      conf = File.join(dir, 'services.conf')
      File.write(conf, "service_host = #{server.host}\ncrash_upload_host = 127.0.0.1\n" \
                       "crash_upload_user = test\ncrash_upload_password = 0123456789ab\n")
      yield({ 'CARVEX_SERVICES_CONF' => conf })
    end
  end

  def user_folder_files(result)
    result.files.keys.select { |path| path.start_with?("#{MODULE}/") }.sort
  end

  def test_the_module_exports_only_its_entry_and_takes_ruby_from_the_host
    skip 'CARVEX_EXTENSION is not set' unless E2E.extension_path
    path = E2E.extension_path
    entry = "Init_#{File.basename(path, '.so')}"
    symbols = `nm -D --defined-only #{path}`.lines.map { |l| l.split.last }
    assert $?.success?, 'nm could read the module'
    assert_equal [entry], symbols - %w[__bss_start _edata _end]
    needed = `objdump -p #{path}`.lines.grep(/NEEDED/).map { |l| l.split.last }
    refute needed.any? { |lib| lib.start_with?('libruby') }, needed.inspect
  end

  def test_first_start_makes_folders_log_and_module_and_quits_cleanly
    script = <<~RUBY
      m = #{MODULE}
      Host.note('functions', m.singleton_methods(false).sort.map { |f| [f.to_s, m.method(f).arity] })
      classes, modules = m.constants.sort.map { |c| m.const_get(c) }.partition { |k| k.is_a?(Class) }
      Host.note('classes', classes.map { |k| [k.name.split('::').last, k.superclass.to_s, k.include?(m)] })
      Host.note('modules', modules.map(&:name))
      Host.note('tools', m.class_variable_get(:@@Tools))
      Host.note('entities_observer', m.class_variable_get(:@@EntitiesObserver).class.to_s)
      Host.note('version_defined', m.respond_to?(:version))
      Host.note('cwd', Dir.pwd)
      Host.note('timers_before', Host.timers.ids)
      Host.run_loop(seconds: 0.35)
      Host.note('on_timer', m.onTimer)
      Host.note('settings_during_run', File.exist?(File.join(Host.documents_folder, '#{MODULE}/settings/settings.bin')))
    RUBY
    result = run_in_test_mode(script)
    assert result.success?, result.describe
    assert_empty result.errors

    assert_equal ["#{MODULE}/settings/settings.bin", "#{MODULE}/tmp/#{MODULE}.log"], user_folder_files(result)
    assert_equal "#{MODULE} log\n", result.log_file
    assert_equal EMPTY_SETTINGS, result.user_file('settings/settings.bin'), 'quit writes the settings map'
    refute result.notes['settings_during_run'], 'no settings file before the first quit'

    assert_equal 33, result.notes['functions'].size, 'the framework functions, add_menu_item, run and picked'
    assert_includes result.notes['functions'], ['add_menu_item', 5]
    assert_includes result.notes['functions'], ['run', 0]
    assert_includes result.notes['functions'], ['picked', 1]
    observers = %w[AppObserver ModelObserver EntitiesObserver LayersObserver MaterialsObserver
                   ShadowInfoObserver RenderingOptionsObserver ToolsObserver ViewObserver]
    expected_classes = observers.map { |c| [c, "Sketchup::#{c}", true] } +
                       [['Tool', 'Object', true], ['PickTool', 'Object', true]]
    assert_equal expected_classes.sort, result.notes['classes']
    assert_equal ["#{MODULE}::WindowTest"], result.notes['modules'], 'the window test seam, in test mode only'
    assert_equal [], result.notes['tools']
    assert_equal "#{MODULE}::EntitiesObserver", result.notes['entities_observer']
    refute result.notes['version_defined'], '"version" comes with the first initAPI'
    assert_equal File.dirname(E2E.extension_path), result.notes['cwd']
    assert_equal [[File.dirname(E2E.extension_path)]], result.calls_to('Dir', 'chdir')
    assert_equal false, result.notes['on_timer'], 'no model object: onTimer answers false'

    # One application observer; the repeating 0.1 s timer, stopped by quit with its own id.
    assert_equal [["#<#{MODULE}::AppObserver>"]], result.calls_to('Sketchup', 'add_observer')
    assert_equal [[0.1, true]], result.calls_to('UI', 'start_timer')
    assert_equal [result.notes['timers_before']], result.calls_to('UI', 'stop_timer')
    assert_empty result.report['running_timers']
    assert_empty result.report['messageboxes']
  end

  def test_outside_test_mode_the_module_has_no_window_test_seam
    result = run_host("Host.note('seam', #{MODULE}.const_defined?(:WindowTest, false))")
    assert result.success?, result.describe
    assert_equal false, result.notes['seam']
  end

  def test_settings_survive_a_restart_and_the_log_starts_afresh
    first = run_in_test_mode(home_files: { "#{MODULE}/settings/settings.bin" => AUTO_UPDATE_FALSE,
                                           "#{MODULE}/tmp/#{MODULE}.log" => "an old log\nof two lines\n" })
    assert first.success?, first.describe
    assert_equal "#{MODULE} log\n", first.log_file
    assert_equal AUTO_UPDATE_FALSE, first.user_file('settings/settings.bin')

    second = run_in_test_mode(home_files: { "#{MODULE}/settings/settings.bin" => first.user_file('settings/settings.bin') })
    assert second.success?, second.describe
    assert_equal AUTO_UPDATE_FALSE, second.user_file('settings/settings.bin')
  end

  def test_damaged_settings_are_ignored_and_moved_aside_when_quit_replaces_them
    damaged = [1, 1].pack('V2') + 'a' + [99, 0].pack('V2') # invalid type tag
    script = <<~RUBY
      Host.note('during_run', File.binread(File.join(Host.documents_folder, '#{MODULE}/settings/settings.bin')))
    RUBY
    result = run_in_test_mode(script, home_files: { "#{MODULE}/settings/settings.bin" => damaged })
    assert result.success?, result.describe
    assert_empty result.report['messageboxes'], 'unreadable settings show no message'
    assert_equal damaged, result.notes['during_run'].b
    assert_equal EMPTY_SETTINGS, result.user_file('settings/settings.bin')
    assert_equal damaged, result.user_file('settings/settings.bin.unreadable').b, 'the unreadable file is moved aside'
    assert_match(/\A#{MODULE} log\nsettings ignored: /, result.log_file)
    assert_match(%r{^settings: \S+/settings\.bin could not be read \(unknown type in the any_map\); it is kept as \S+/settings\.bin\.unreadable$},
                 result.log_file)
  end

  def test_documents_folder_from_the_user_dirs_setting
    result = run_in_test_mode(documents: 'Documents')
    assert result.success?, result.describe
    assert_equal "#{MODULE} log\n", result.user_file("tmp/#{MODULE}.log")
    assert result.file("Documents/#{MODULE}/settings/settings.bin")
  end

  def test_start_up_that_cannot_make_its_folders_or_log_stops_with_a_message
    cases = {
      'a file where the extension folder belongs' => [
        { MODULE => 'not a folder' },
        %r{\ACannot create the directories in the All Users folder: /\S+/home/#{MODULE}: File exists\nError!\z}
      ],
      'a folder where the log file belongs' => [
        { "#{MODULE}/tmp/#{MODULE}.log/keep" => '' },
        /\ACannot create log file\nError!\z/
      ]
    }
    cases.each do |name, (home_files, message)|
      result = run_in_test_mode("Host.note('module', Object.const_defined?(:#{MODULE}))", home_files: home_files)
      assert result.success?, "#{name}: #{result.describe}"
      boxes = result.report['messageboxes']
      assert_equal 1, boxes.size, name
      assert_match message, boxes.first.first, name
      refute result.notes['module'], "#{name}: no Ruby module"
      assert_empty result.calls_to('UI', 'start_timer'), "#{name}: no timer"
      refute result.user_file('settings/settings.bin'), "#{name}: no settings written"
    end
  end

  def test_without_a_display_the_start_up_stops_with_a_clear_message
    result = run_host("Host.note('module', Object.const_defined?(:#{MODULE}))",
                      env: { 'DISPLAY' => nil, 'WAYLAND_DISPLAY' => nil })
    assert result.success?, result.describe
    assert_match(/Cannot initialise the window system \(wxWidgets\): no display/, result.stderr)
    refute result.notes['module']
    assert_empty user_folder_files(result)
  end

  def test_init_event_reaches_the_service_with_the_exact_query
    runs = [['17.0.18899', true, '17.0.18899%20Linux%201.0.2%20P'],
            ['8.0', false, '8.0.0%20Linux%201.0.2%20M']]
    with_http_server do |server|
      with_services(server) do |env|
        runs.each do |version, pro, _|
          result = run_in_test_mode(version: version, pro: pro, env: env)
          assert result.success?, result.describe
        end
      end
      requests = server.wait_for_requests(2)
      assert_equal 2, requests.size, requests.inspect
      mids = requests.zip(runs).map do |request, (_, _, params)|
        m = %r{\AGET /log\.php\?et=init&pn=Carvex&pv=Lite&mid=([0-9a-f]{16})&ep=(.*) HTTP/1\.0\z}.match(request)
        assert m, request
        assert_equal params, m[2]
        m[1]
      end
      assert_equal 1, mids.uniq.size, 'the machine identifier is stable'
    end
  end

  def test_init_api_checks_its_argument_and_registers_once
    script = <<~RUBY
      m = #{MODULE}
      Host.note('before', (m.version rescue $!.class.to_s))
      Host.note('errors', [42, nil, :name, true, ''].map { |arg|
        begin
          m.initAPI(arg, nil)
          'no error'
        rescue TypeError => e
          e.message
        end
      })
      Host.note('answers', [m.initAPI('abcdefghijklmn', nil), m.initAPI('another', nil)])
      Host.note('version', m.version)
      Host.note('arity', m.method(:version).arity)
    RUBY
    with_http_server do |server|
      with_services(server) do |env|
        result = run_in_test_mode(script, env: env)
        assert result.success?, result.describe
        assert_equal 'NoMethodError', result.notes['before']
        assert_equal ['Expected string for client_name'] * 4 + ["client_name can't be empty"],
                     result.notes['errors']
        assert_equal [true, true], result.notes['answers']
        assert_equal [1, 0, 2], result.notes['version']
        assert_equal 0, result.notes['arity']
      end
      requests = server.wait_for_requests(2)
      sleep 0.3 # a second "iapi" would have arrived by now
      requests = server.requests
      assert_equal 2, requests.size, requests.inspect
      assert_match(/\AGET \/log\.php\?et=init&/, requests[0])
      assert_match(%r{\AGET /log\.php\?et=iapi&pn=Carvex&pv=Lite&mid=[0-9a-f]{16}&ep=abcdefghij HTTP/1\.0\z},
                   requests[1])
    end
  end

  def test_help_and_forums_open_the_service_pages
    script = "Host.note('answers', [#{MODULE}.help, #{MODULE}.forums])"
    with_http_server do |server|
      with_services(server) do |env|
        result = run_in_test_mode(script, env: env)
        assert result.success?, result.describe
        assert_equal [true, true], result.notes['answers']
        assert_equal ["http://#{server.host}/help.php?pn=Carvex&pv=Lite",
                      "http://#{server.host}/forums.php?pn=Carvex&pv=Lite"], result.report['opened_urls']
      end
    end
  end

  def test_after_quit_every_function_answers_its_fallback_and_does_nothing
    script = <<~RUBY
      m = #{MODULE}
      m.initAPI('client', nil)
      first = m.quit
      Host.note('answers', [first, m.quit, m.onTimer, m.help, m.forums, m.initAPI(42, nil), m.version])
      Host.note('timers', Host.timers.ids)
    RUBY
    result = run_in_test_mode(script)
    assert result.success?, result.describe
    assert_equal [true, true, false, false, false, false, false], result.notes['answers']
    assert_empty result.notes['timers']
    assert_equal 1, result.calls_to('UI', 'stop_timer').size, 'the shutdown runs once'
    assert_empty result.report['opened_urls']
  end

  def test_menu_items_built_by_the_module
    script = <<~RUBY
      m = #{MODULE}
      def m.probe(args) = Host.note('probe', args)
      menu = UI.menu('Plugins')
      m.add_menu_item(menu, 'Checked', 1, 'probe', 42)
      m.add_menu_item(menu, 'Unchecked', 0, 'probe', 7)
      Host.note('states', [menu.host_state('Checked'), menu.host_state('Unchecked')])
      menu.host_choose('Checked')
    RUBY
    result = run_in_test_mode(script)
    assert result.success?, result.describe
    assert_equal [8, 0], result.notes['states'] # MF_CHECKED, MF_UNCHECKED
    assert_equal 42, result.notes['probe']
  end

  # The process's signal dispositions as the C library reports them (the handler word of each
  # struct sigaction), read before and after the extension loads.
  SIGNAL_HANDLERS = <<~RUBY
    require 'fiddle'
    def signal_handlers
      sigaction = Fiddle::Function.new(Fiddle.dlopen(nil)['sigaction'],
                                       [Fiddle::TYPE_INT, Fiddle::TYPE_VOIDP, Fiddle::TYPE_VOIDP], Fiddle::TYPE_INT)
      ((1..31).to_a - [9, 19]).to_h do |signal|
        buffer = Fiddle::Pointer.malloc(256, Fiddle::RUBY_FREE)
        sigaction.call(signal, nil, buffer)
        [signal.to_s, buffer[0, 8].unpack1('Q')]
      end
    end
  RUBY

  def test_host_process_state_survives_the_start_up
    setup = SIGNAL_HANDLERS + "Host.note('before', signal_handlers)\n"
    script = <<~RUBY
      Host.note('after', signal_handlers)
      Host.note('float', format('%.2f', 1.5))
    RUBY
    result = run_in_test_mode(script, setup: setup, env: { 'LANG' => 'C.UTF-8', 'LC_ALL' => 'C.UTF-8' })
    assert result.success?, result.describe
    assert_equal result.notes['before'], result.notes['after'], 'signal handlers as Ruby set them'
    assert_equal '1.50', result.notes['float']
  end

  def test_shutdown_is_clean_for_old_and_new_hosts
    %w[16.1.1451 17.0.18899].each do |version|
      # After quit the host goes on dispatching native events: no tick may reach a toolkit that
      # the shutdown took down (host 16) or one that it kept (host 17).
      script = <<~RUBY
        Host.run_loop(seconds: 0.3)
        #{MODULE}.quit
        30.times { Host::NativeEvents.pump; sleep 0.01 }
      RUBY
      result = run_in_test_mode(script, version: version)
      assert result.success?, "#{version}: #{result.describe}"
      assert_empty result.errors, version
      assert_equal EMPTY_SETTINGS, result.user_file('settings/settings.bin'), version
    end
  end

  def test_a_ruby_error_of_a_host_call_during_start_up_reaches_the_loading_script
    setup = <<~RUBY
      module Sketchup
        def self.is_pro? = raise(NotImplementedError, 'no edition here')
      end
    RUBY
    script = "Host.run_loop(seconds: 0.3); Host.note('on_timer', #{MODULE}.onTimer)"
    result = run_in_test_mode(script, setup: setup)
    refute result.success?, 'the launcher reports the failed load'
    assert_match(/could not load the extension .*NotImplementedError: no edition here/, result.stderr)
    assert_equal false, result.notes['on_timer'], 'an unfinished start-up answers false'
    assert_empty result.errors, 'the timer block raised nothing'
  end
end
