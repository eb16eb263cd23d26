# Tests of the host stand-in and of the end-to-end harness themselves. Most need no extension;
# the last scenario runs the extension (CARVEX_EXTENSION) and is skipped without it.

require_relative 'test_helper'
require_relative '../../host/sketchup'
require 'net/http'
require 'open3'

# The stand-in loaded into this process, reset before each test.
class HostInProcessTest < Minitest::Test
  class ProbeObserver < Sketchup::AppObserver
    attr_reader :quits

    def initialize
      @quits = 0
    end

    def onQuit
      @quits += 1
      Sketchup.quit # quitting again from inside onQuit must not repeat it
    end
  end

  class FailingObserver < Sketchup::AppObserver
    def onQuit
      raise 'observer failed'
    end
  end

  def setup
    Host.reset!
  end

  def test_timers_fire_in_due_order_on_the_host_clock
    fired = []
    a = UI.start_timer(0.1, true) { fired << [:a, Host.timers.now] }
    b = UI.start_timer(0.25, false) { fired << [:b, Host.timers.now] }
    c = UI.start_timer(0.3, true) { fired << [:c, Host.timers.now] }

    Host.timers.advance(0.65)
    # Equal times run in the order the timers were started (a before c at 0.3 and 0.6).
    assert_equal [[:a, 100_000], [:a, 200_000], [:b, 250_000], [:a, 300_000], [:c, 300_000],
                  [:a, 400_000], [:a, 500_000], [:a, 600_000], [:c, 600_000]], fired
    assert_equal [a, c], Host.timers.ids, 'the one-shot timer is gone after it ran'

    fired.clear
    UI.stop_timer(a)
    Host.timers.advance(0.3)
    assert_equal [[:c, 900_000]], fired
    assert_equal [[0.1, true], [0.25, false], [0.3, true]], Host.calls_to(UI, :start_timer)
    assert_equal [[a]], Host.calls_to(UI, :stop_timer)
    refute_includes Host.timers.ids, b
  end

  def test_timers_stopped_or_failing_inside_blocks
    cases = {
      'a repeating timer that stops itself runs once' => lambda do |runs|
        id = UI.start_timer(0.1, true) { runs << :self_stop; UI.stop_timer(id) }
        [[:self_stop], id]
      end,
      'a timer stopped by another due at the same time does not run' => lambda do |runs|
        later = nil
        UI.start_timer(0.1, false) { runs << :first; UI.stop_timer(later) }
        later = UI.start_timer(0.1, false) { runs << :second }
        [[:first], later]
      end,
      'a one-shot timer is no longer running inside its own block' => lambda do |runs|
        id = UI.start_timer(0.1, false) { runs << Host.timers.running?(id) }
        [[false], id]
      end,
      'a failing block is reported and its repeating timer goes on' => lambda do |runs|
        id = UI.start_timer(0.3, true) { runs << :failing; raise 'tick failed' }
        [%i[failing failing failing], id, 3]
      end
    }
    cases.each do |name, start|
      Host.reset!
      runs = []
      expected, id, errors = start.call(runs)
      _, err = capture_io { Host.timers.advance(1.0) }
      assert_equal expected, runs, name
      assert_equal errors || 0, err.scan('host: error in timer').size, name
      assert_equal errors || 0, Host.errors.size, name
      refute Host.timers.running?(id), name unless errors
    end
  end

  def test_a_busy_host_does_not_catch_up_with_missed_ticks
    ticks = 0
    UI.start_timer(0.1, true) { ticks += 1 }
    Host.timers.advance(0.55, catch_up: false)
    assert_equal 1, ticks
    Host.timers.advance(0.1, catch_up: false)
    assert_equal 2, ticks, 'the next tick comes one interval after the late one'
  end

  def test_quit_tells_every_app_observer_once_and_ends_the_loop
    probe = ProbeObserver.new
    [probe, FailingObserver.new, Sketchup::AppObserver.new].each { |o| Sketchup.add_observer(o) }
    late_ran = false
    UI.start_timer(0.05, false) { Sketchup.quit }
    UI.start_timer(0.2, false) { late_ran = true }

    _, err = capture_io do
      assert Host.run_loop(seconds: 30), 'the loop reports that it ended because the host quit'
    end
    assert_includes err, 'host: error in #<HostInProcessTest::FailingObserver>.onQuit: RuntimeError: observer failed'
    assert_equal 1, probe.quits
    assert Host.quit?
    refute late_ran, 'no timer runs once the host quit'
    assert_equal ['RuntimeError: observer failed'], Host.errors.map { |e| "#{e.class}: #{e.message}" }
    assert_equal 2, Host.calls_to(Sketchup, :quit).size, 'the timer and the observer both asked'
    assert Host.run_loop(seconds: 30), 'a quit host runs no more steps'
  end

  def test_message_boxes_answer_at_once
    cases = [
      # type, preset answers, answers of three boxes in a row
      [MB_OK, [], [IDOK, IDOK, IDOK]],
      [MB_YESNO, [IDNO], [IDNO, IDYES, IDYES]],
      [MB_YESNOCANCEL, [IDCANCEL, IDNO], [IDCANCEL, IDNO, IDYES]],
      [MB_ABORTRETRYIGNORE, [], [IDABORT, IDABORT, IDABORT]],
      [MB_RETRYCANCEL | MB_MULTILINE, [IDCANCEL], [IDCANCEL, IDRETRY, IDRETRY]]
    ]
    cases.each do |type, preset, expected|
      Host.reset!
      UI.messagebox_answers.concat(preset)
      answers = %w[one two three].map { |text| UI.messagebox(text, type) }
      assert_equal expected, answers, "type #{type}"
      assert_equal [['one', type], ['two', type], ['three', type]], Host.messageboxes
    end
  end

  def test_pages_status_texts_menus_and_cursors_are_recorded
    UI.openURL('http://127.0.0.1/help.php?pn=Carvex')
    Sketchup.status_text = 'Carvex: done'
    chosen = []
    menu = UI.menu('Plugins')
    item = menu.add_item('Carvex') { chosen << :carvex }
    menu.set_validation_proc(item) { MF_CHECKED }
    cursor = UI.create_cursor('icons/pickOperand.png', 2, 2)
    UI.set_cursor(cursor)
    menu.host_choose('Carvex')

    assert_equal ['http://127.0.0.1/help.php?pn=Carvex'], Host.opened_urls
    assert_equal ['Carvex: done'], Host.status_texts
    assert_equal [:carvex], chosen
    assert_equal MF_CHECKED, menu.host_state(item)
    assert_equal({ cursor => ['icons/pickOperand.png', 2, 2] }, Host.cursors)
    assert_equal cursor, Host.current_cursor
    assert_equal [[UI, :openURL], [Sketchup, :status_text=], [UI, :menu], [menu, :add_item],
                  [menu, :set_validation_proc], [UI, :create_cursor], [UI, :set_cursor]],
                 Host.calls.map { |r, m, _| [r, m] }
    assert_same menu, UI.menu('Plugins')
  end

  def test_transformations_use_the_host_column_order
    t = Geom::Transformation.new(Geom::Point3d.new(5, 6, 7))
    s = Geom::Transformation.new([2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1])
    quarter_turn = Geom::Transformation.new([0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])
    cases = [
      ['translation at 12 to 14', t.to_a, [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1]],
      ['origin', t.origin.to_a, [5, 6, 7]],
      ['scale, then translate', (t * s).to_a, [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1]],
      ['translate, then scale', (s * t).to_a[12, 3], [10, 12, 14]],
      ['point', ((t * s) * Geom::Point3d.new(1, 1, 1)).to_a, [7, 8, 9]],
      ['vector ignores translation', (t * Geom::Vector3d.new(1, 1, 1)).to_a, [1, 1, 1]],
      ['columns are axes', (quarter_turn * Geom::Point3d.new(1, 0, 0)).to_a, [0, 1, 0]],
      ['axes and scales', [s.xaxis.to_a, s.xscale, quarter_turn.yaxis.to_a], [[1, 0, 0], 2, [-1, 0, 0]]],
      ['identity', Geom::Transformation.new.to_a, Geom::Transformation::IDENTITY]
    ]
    cases.each { |name, actual, expected| assert_equal expected, actual, name }
    assert_in_delta Math::PI / 2, Geom::Vector3d.new(1, 0, 0).angle_between(Geom::Vector3d.new(0, 3, 0)), 1e-12
    assert_raises(ArgumentError) { Geom::Transformation.new([1] * 15) }
  end

  def test_model_getters_attributes_and_operations
    assert_nil Sketchup.active_model
    model = Host.new_model
    assert_same model, Sketchup.active_model
    assert_equal '', model.path
    assert_nil model.attribute_dictionary('Carvex')
    model.attribute_dictionary('Carvex', true)['version'] = 1
    assert_equal 1, model.get_attribute('Carvex', 'version')
    assert_equal 'Layer0', model.layers[0].name
    assert model.start_operation('Boolean operation', true)
    assert_equal ['Boolean operation'], model.open_operations
    assert model.commit_operation
    assert_empty model.open_operations
    assert_equal %i[active_model active_model path attribute_dictionary attribute_dictionary []=
                    get_attribute layers [] name start_operation commit_operation],
                 Host.calls.map { |_, m, _| m }
  end

  # Host.on_call: a block run once from inside the nth counted call, before or after it; the
  # host's own work does not count; the method is unwrapped again once no hook waits on it.
  def test_call_hooks_run_once_inside_the_nth_counted_call
    model = Host.new_model
    model.entities.add_group
    seen = []
    before = Host.on_call(Sketchup::Entities, :at, nth: 2) { |entities, args| seen << [:before, args, entities.count] }
    after = Host.on_call(Sketchup::Entities, :at, nth: 1, after: true) { |_, args| seen << [:after, args] }
    texts = Host.on_call(Sketchup.singleton_class, :status_text=, after: true,
                         matching: ->(_, args) { args.first.start_with?('done') }) { seen << [:text, Sketchup.status_text] }
    operation = Host.on_call(Sketchup::Model, :commit_operation) { seen << [:open, model.open_operations.dup] }
    refute before.fired?
    Host.quietly { 3.times { |i| model.entities.at(i) } } # the host's own calls do not count
    model.entities.at(0)
    model.entities.at(0)
    model.entities.at(0)
    Sketchup.status_text = 'working'
    Sketchup.status_text = 'done'
    Sketchup.status_text = 'done again'
    model.start_operation('Step')
    model.commit_operation
    assert_equal [[:after, [0]], [:before, [0], 1], [:text, 'done'], [:open, ['Step']]], seen
    assert [before, after, texts, operation].all?(&:fired?)
    assert_empty Host.call_hooks
    wrappers = Host.send(:hook_wrappers).values
    assert_equal 3, wrappers.size # one per hooked method
    assert wrappers.all? { |m| m.instance_methods(false).empty? }, 'no wrapper holds a method once its hooks ran'

    # A hook that raises: the error reaches the caller. Cancelled and reset hooks never run.
    Host.on_call(Sketchup::Entities, :count) { raise 'from inside' }
    error = assert_raises(RuntimeError) { model.entities.count }
    assert_equal 'from inside', error.message
    cancelled = Host.on_call(Sketchup::Entities, :count) { flunk 'a cancelled hook ran' }
    cancelled.cancel
    model.entities.count
    Host.on_call(Sketchup::Entities, :count) { flunk 'a hook ran after the reset' }
    Host.reset!
    Host.new_model.entities.count
    assert_empty Host.call_hooks
    assert_raises(ArgumentError) { Host.on_call(Sketchup::Entities, :no_such_method) {} }
  end

  def test_report_is_plain_json_with_labels
    Sketchup.add_observer(ProbeObserver.new)
    Host.new_model.entities.add_observer(Sketchup::EntitiesObserver.new)
    Host.note(:answer, [1, :two])
    report = JSON.parse(JSON.generate(Host.report))
    assert_equal [['Sketchup', 'add_observer', ['#<HostInProcessTest::ProbeObserver>']],
                  ['#<Sketchup::Model>', 'entities', []],
                  ['#<Sketchup::Entities>', 'add_observer', ['#<Sketchup::EntitiesObserver>']]],
                 report['calls']
    assert_equal({ 'answer' => [1, 'two'] }, report['notes'])
  end

  def test_each_step_dispatches_pending_glib_sources
    glib = Fiddle.dlopen('libglib-2.0.so.0')
    idle_add = Fiddle::Function.new(glib['g_idle_add'], [Fiddle::TYPE_VOIDP, Fiddle::TYPE_VOIDP], Fiddle::TYPE_INT)
    calls = 0
    once = Fiddle::Closure::BlockCaller.new(Fiddle::TYPE_INT, [Fiddle::TYPE_VOIDP]) { |_| calls += 1; 0 }
    idle_add.call(once, nil)
    assert_equal 0, calls, 'GLib runs nothing by itself'
    Host.step
    assert_equal 1, calls
    Host.step
    assert_equal 1, calls, 'a source that asked to be removed runs once'
  end
end

# Whole host processes, started as the end-to-end scenarios are.
class HostProcessTest < E2E::Test
  parallelize_me!

  def test_host_facts_come_from_the_environment
    probe = 'Host.note(:version, Sketchup.version); Host.note(:pro, Sketchup.is_pro?); ' \
            'Host.note(:documents, Host.documents_folder)'
    cases = [
      [{}, '17.0.18899', true, 'home'],
      [{ version: '8.0', pro: false }, '8.0', false, 'home'],
      [{ pro: true, documents: 'Documents' }, '17.0.18899', true, 'home/Documents']
    ]
    cases.each do |options, version, pro, documents|
      result = run_host(probe, extension: false, **options)
      assert result.success?, result.describe
      assert_equal version, result.notes['version'], options.inspect
      assert_equal pro, result.notes['pro'], options.inspect
      assert result.notes['documents'].end_with?("/#{documents}"), result.notes['documents']
    end
  end

  def test_home_files_go_in_and_come_back
    script = "FileUtils.mkdir_p(File.join(Dir.home, 'out'))\n" \
             "File.binwrite(File.join(Dir.home, 'out/copy.bin'), File.binread(File.join(Dir.home, 'in/data.bin')))"
    result = run_host("require 'fileutils'\n#{script}", extension: false,
                                                        home_files: { 'in/data.bin' => "\x00\xffbytes".b })
    assert result.success?, result.describe
    assert_equal "\x00\xffbytes".b, result.file('out/copy.bin')
    assert_equal ['in/data.bin', 'out/copy.bin'], result.files.keys
  end

  def test_a_failing_script_still_quits_the_host
    setup = "class Probe < Sketchup::AppObserver\n  def onQuit = puts('onQuit ran')\nend\n" \
            'Sketchup.add_observer(Probe.new)'
    result = run_host("raise 'scenario broke'", setup: setup, extension: false)
    assert_equal 1, result.status.exitstatus, result.describe
    assert_match(/scenario broke/, result.stderr)
    assert_equal "onQuit ran\n", result.stdout
    assert result.report['quit']
  end

  def test_a_hung_host_is_killed_at_the_timeout
    error = assert_raises(Minitest::Assertion) { run_host('sleep 60', extension: false, timeout: 1) }
    assert_match(/timed out after 1 s/, error.message)
  end

  def test_launcher_prints_what_happened
    Dir.mktmpdir do |home|
      out, err, status = Open3.capture3({ 'HOME' => home, 'XDG_CONFIG_HOME' => home },
                                        RbConfig.ruby, E2E::LAUNCHER, '--seconds', '0')
      assert status.success?, err
      assert_includes out, 'module: unknown (no product_identity.rb beside the extension)'
      refute_includes out, 'log file:'
      assert_includes out, 'errors: none'
    end
    _, err, status = Open3.capture3(RbConfig.ruby, E2E::LAUNCHER, '--seconds')
    assert_equal 2, status.exitstatus
    assert_includes err, 'usage:'
  end

  def test_http_server_records_requests
    skip 'no test HTTP server' unless File.file?(E2E::HTTP_SERVER) && File.executable?('/usr/bin/python3')
    with_http_server('--body', 'hello') do |server|
      response = Net::HTTP.get_response(URI(server.url('/log.php?et=init')))
      assert_equal ['200', 'hello'], [response.code, response.body]
      assert_match(%r{\AGET /log\.php\?et=init HTTP/1\.[01]\z}, server.wait_for_requests(1).first)
    end
  end

  def test_extension_starts_and_stops_its_timer_through_the_stand_in
    result = run_host('Host.run_loop(seconds: 0.5)')
    assert result.success?, result.describe
    assert_empty result.errors
    assert_equal [[]], result.calls_to('Sketchup', 'version')
    assert_equal [['#<CarvexLite::AppObserver>']], result.calls_to('Sketchup', 'add_observer')
    assert_equal [[0.1, true]], result.calls_to('UI', 'start_timer')
    assert_equal 1, result.calls_to('UI', 'stop_timer').size
    assert_empty result.report['running_timers'], 'quitting stopped the repeating timer'
    assert_includes result.calls_to('Dir', 'chdir'), [File.dirname(E2E.extension_path)]
    assert_equal "CarvexLite log\n", result.log_file.lines.first
  end
end
