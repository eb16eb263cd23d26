# The per-model object inside a host process: one object for the active model, made once;
# switching models and coming back; the seven observers it attaches and removes; the model's
# Ruby object held while the object lives. The minimal product's probe (CarvexLiteProbe) shows
# which hooks ran ("events") and the bytes each object keeps as its blob.

require_relative 'test_helper'

class ModelObjectTest < E2E::Test
  # Helpers evaluated in the host process before each scenario script.
  PRELUDE = <<~RUBY
    P = CarvexLiteProbe
    def hooks(model = nil)
      P.events.select { |e| model.nil? || e[1].equal?(model) }.map(&:first)
    end
    def ours(object)
      object.observers.count { |o| o.class.name.to_s.start_with?('CarvexLite::') }
    end
    def parts(model)
      [model, model.active_view, model.shadow_info, model.rendering_options, model.materials,
       model.layers, model.tools]
    end
  RUBY

  def run_ext(script, **options) = run_checked(PRELUDE + script, **options)

  def test_one_object_for_the_active_model_made_once
    result = run_ext(<<~RUBY)
      Host.note('without_model', [CarvexLite.onTimer, P.objects, P.events.size])
      a = Host.new_model
      answers = [CarvexLite.onTimer, CarvexLite.saveModel(a), CarvexLite.onTimer]
      Host.note('answers', answers)
      Host.note('objects', P.objects)
      Host.note('hooks', hooks(a))
      Host.note('observers', parts(a).map { |o| ours(o) })
    RUBY
    assert_equal [false, 0, 0], result.notes['without_model']
    assert_equal [true, true, true], result.notes['answers']
    assert_equal 1, result.notes['objects']
    assert_equal %w[init on_save_model], result.notes['hooks'], 'init once, no blob to read'
    assert_equal [1] * 7, result.notes['observers']
  end

  def test_switching_away_writes_the_blob_and_coming_back_reads_it_with_one_set_of_observers
    result = run_ext(<<~RUBY)
      a = Host.new_model
      CarvexLite.onTimer
      P.set_data('tree of A')
      Host.activate_model(b = Host.new_model)   # newModel drops A's object after writing
      CarvexLite.onTimer
      P.set_data('tree of B')
      Host.activate_model(a)                    # no app-observer drop: the switch itself
      CarvexLite.onTimer
      Host.note('a_after_return', P.data)
      Host.note('b_dictionary', b.attribute_dictionary('Carvex')&.to_h&.keys)
      Host.note('events', P.events.map { |e| [e[0], e[1].equal?(a) ? 'A' : 'B'] })
      Host.note('a_observers', parts(a).map { |o| ours(o) })
      Host.note('b_observers', parts(b).map { |o| ours(o) })
      P.events.clear
      Host.fire_save_model(a)
      Host.fire_view_changed(a.active_view)
      Host.note('once', hooks)
    RUBY
    assert_equal 'tree of A', result.notes['a_after_return']
    assert_equal %w[serialization_v buffer_size compressed_size 0], result.notes['b_dictionary'],
                 'B wrote its blob when it was left'
    assert_equal [%w[init A], %w[cleanup A], %w[init B], %w[cleanup B], %w[init A], %w[set_file_data A]],
                 result.notes['events']
    assert_equal [1] * 7, result.notes['a_observers'], 'returning attaches one set, not two'
    assert_equal [0] * 7, result.notes['b_observers'], 'the dropped object removed its observers'
    assert_equal %w[on_save_model on_view_changed], result.notes['once']
  end

  # Each observer the object attaches, the host event fired on it and the hook it reaches.
  OBSERVED = [
    ['model', 'Host.fire_pre_save_model(a)', 'on_pre_save_model'],
    ['model', 'Host.fire_active_path_changed(a)', 'on_active_path_changed'],
    ['model', 'Host.fire_delete_model(a)', 'on_delete_model'],
    ['view', 'Host.fire_view_changed(a.active_view)', 'on_view_changed'],
    ['shadow', "Host.fire_shadow_info_changed(a.shadow_info, 1)", 'on_shadow_info_changed'],
    ['rendering', "Host.fire_rendering_options_changed(a.rendering_options, 2)", 'on_rendering_options_changed'],
    ['materials', "Host.fire_material_change(a.materials, :m)", 'on_material_change'],
    ['materials', "Host.fire_material_remove(a.materials, :m)", 'on_material_remove'],
    ['layers', "Host.fire_layer_changed(a.layers, a.layers[0])", 'on_layer_changed'],
    ['tools', "Host.fire_active_tool_changed(a.tools, 'T', 7)", 'on_active_tool_changed'],
    ['tools', "Host.fire_tool_state_changed(a.tools, 'T', 7, 1)", 'on_tool_state_changed']
  ].freeze

  def test_the_seven_observers_reach_their_hooks_and_are_gone_after_the_object
    fires = OBSERVED.map { |_, fire, _| "P.events.clear; #{fire}; reached << hooks" }.join("\n")
    result = run_ext(<<~RUBY)
      a = Host.new_model
      CarvexLite.onTimer
      reached = []
      #{fires}
      Host.note('reached', reached)
      Host.note('view_args', (Host.fire_view_changed(a.active_view); P.events.last[1].equal?(a.active_view)))
      CarvexLite.quit
      Host.note('after_quit', parts(a).map { |o| ours(o) })
      P.events.clear
      #{OBSERVED.map { |_, fire, _| fire }.join('; ')}
      Host.note('reached_after', hooks)
    RUBY
    OBSERVED.zip(result.notes['reached']).each do |(part, fire, hook), reached|
      assert_equal [hook], reached, "#{part}: #{fire}"
    end
    assert result.notes['view_args'], 'the view observer passes the view on'
    assert_equal [0] * 7, result.notes['after_quit']
    assert_empty result.notes['reached_after']
  end

  def test_each_new_object_sends_the_file_event_with_the_models_file_name
    script = <<~RUBY
      Host.new_model
      CarvexLite.onTimer
      Host.save_active_model(File.join(Dir.home, 'saved.skp'))
      Host.open_model(File.join(Dir.home, 'saved.skp'))
      CarvexLite.onTimer
    RUBY
    with_http_server do |server|
      Dir.mktmpdir('carvex-conf-') do |dir|
        conf = File.join(dir, 'services.conf')
        File.write(conf, "service_host = #{server.host}\n")
        run_ext(script, env: { 'CARVEX_SERVICES_CONF' => conf })
      end
      requests = server.wait_for_requests(3)
      events = requests.map { |r| r.match(%r{\AGET /log\.php\?et=(\w+)&.*&ep=(\S*) HTTP/1\.0\z})&.captures }
      assert_equal [['file', ''], ['file', 'saved.skp']], events.drop(1), requests.inspect
    end
  end

  def test_leaving_the_process_without_quit_while_an_object_lives_ends_cleanly
    result = run_host("Host.new_model\nCarvexLite.onTimer\nexit 0", env: { 'CARVEX_TEST_MODE' => '1' })
    assert result.success?, result.describe
  end

  def test_a_closed_model_is_left_without_writing_and_a_new_model_gets_a_fresh_object
    result = run_ext(<<~RUBY)
      a = Host.new_model
      CarvexLite.onTimer
      P.set_data('kept')
      Host.close_model(a)
      Host.note('closed', [CarvexLite.onTimer, P.objects])
      # A model that the host makes active without telling the application observers.
      Host.active_model = b = Sketchup::Model.new
      3.times { GC.start }
      Host.note('b', [CarvexLite.onTimer, P.data, hooks(b)])
      Host.note('a_dictionary', a.instance_variable_get(:@attribute_dictionaries)&.named('Carvex'))
      Host.note('a_observers', parts(a).map { |o| ours(o) })
    RUBY
    assert_equal [false, 1], result.notes['closed'], 'no active model: nothing is dropped yet'
    assert_equal [true, '', ['init']], result.notes['b']
    assert_nil result.notes['a_dictionary'], 'an invalid model is not written'
    assert_equal [0] * 7, result.notes['a_observers']
  end
end
