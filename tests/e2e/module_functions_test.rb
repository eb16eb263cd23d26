# The Ruby module functions: their arities, their answers without a model, the hooks they reach
# with a model (arguments passed through unchanged), the blob written before a save, the drop on
# "openModel", and the timer step (path and layer polling). The minimal product's probe
# (CarvexLiteProbe) records the hooks that ran.

require_relative 'test_helper'
require_relative 'host_events'

class ModuleFunctionsTest < E2E::Test
  # Every module function with its number of Ruby arguments and its answer without a model.
  FUNCTIONS = E2E::HOST_EVENTS.map { |name, arity, answer| [name, arity, answer] }.freeze

  # Model callbacks: the call made with a model, and the hook with the arguments it must get.
  CALLBACKS = [
    ['deleteModel(a)', 'on_delete_model', 'a'],
    ['saveModel(a)', 'on_save_model', 'a'],
    ['activePathChanged(a)', 'on_active_path_changed', 'a'],
    ['elementAdded(a.entities, :e)', 'on_element_added', 'a.entities, :e'],
    ['elementModified(a.entities, :e)', 'on_element_modified', 'a.entities, :e'],
    ['elementRemoved(a.entities, 42)', 'on_element_removed', 'a.entities, 42'],
    ['activeSectionPlaneChanged(a.entities)', 'on_active_section_plane_changed', 'a.entities'],
    ['layerChanged(a.layers, :l)', 'on_layer_changed', 'a.layers, :l'],
    ['materialChange(a.materials, :m)', 'on_material_change', 'a.materials, :m'],
    ['materialRemove(a.materials, :m)', 'on_material_remove', 'a.materials, :m'],
    ['shadowInfoChanged(a.shadow_info, 3)', 'on_shadow_info_changed', 'a.shadow_info, 3'],
    ['renderingOptionsChanged(a.rendering_options, 4)', 'on_rendering_options_changed', 'a.rendering_options, 4'],
    ["activeToolChanged(a.tools, 'T', 5)", 'on_active_tool_changed', "a.tools, 'T', 5"],
    ["toolStateChanged(a.tools, 'T', 5, 6)", 'on_tool_state_changed', "a.tools, 'T', 5, 6"],
    ['viewChanged(nil, a.active_view)', 'on_view_changed', 'a.active_view']
  ].freeze

  def run_ext(script, **options) = run_checked("P = CarvexLiteProbe\n#{script}", **options)

  def test_arities_and_answers_without_a_model
    calls = FUNCTIONS.reject { |name, _, _| name == 'quit' }.map do |name, arity, _|
      args = name == 'initAPI' ? "'client', nil" : (['nil'] * arity).join(', ')
      "[#{name.inspect}, m.#{name}(#{args})]"
    end
    result = run_ext(<<~RUBY)
      m = CarvexLite
      Host.note('arities', m.singleton_methods(false).map { |f| [f.to_s, m.method(f).arity] }.sort)
      Host.note('answers', [#{calls.join(', ')}, ['version', m.version], ['quit', m.quit]])
      Host.note('nothing_made', [P.objects, P.events.map(&:first)])
    RUBY
    expected = (FUNCTIONS.map { |n, a, _| [n, a] } + [['add_menu_item', 5]]).sort  # "version" comes later
    assert_equal expected, result.notes['arities']
    answers = FUNCTIONS.map { |n, _, answer| [n, answer] }.reject { |n, _| n == 'quit' }
    assert_equal answers + [['version', [1, 0, 2]], ['quit', true]], result.notes['answers']
    assert_equal [0, []], result.notes['nothing_made']
  end

  def test_model_callbacks_reach_their_hooks_with_the_arguments_unchanged
    checks = CALLBACKS.map do |call, hook, args|
      "P.events.clear; r = CarvexLite.#{call}; e = P.events.last\n" \
        "out << [#{hook.inspect}, r, e && e[0], e && e[1..].zip([#{args}]).all? { |x, y| x.equal?(y) || x == y }]"
    end
    result = run_ext(<<~RUBY)
      a = Host.new_model
      out = []
      #{checks.join("\n")}
      Host.note('calls', out)
    RUBY
    CALLBACKS.zip(result.notes['calls']).each do |(call, hook, _), (_, answer, ran, same)|
      assert_equal [true, hook, true], [answer, ran, same], call
    end
  end

  def test_pre_save_writes_the_blob_first_and_open_model_writes_then_drops
    result = run_ext(<<~RUBY)
      a = Host.new_model
      CarvexLite.onTimer
      P.set_data('project')
      P.events.clear
      CarvexLite.preSaveModel(a)
      Host.note('pre_save', [P.events.map(&:first), a.attribute_dictionary('Carvex')['buffer_size']])
      a.attribute_dictionaries.delete('Carvex')
      P.set_data('opened over')
      P.events.clear
      Host.note('open', [CarvexLite.openModel(a), P.objects, P.events.map(&:first),
                         a.attribute_dictionary('Carvex')&.[]('buffer_size')])
    RUBY
    assert_equal [['on_pre_save_model'], 7], result.notes['pre_save']
    assert_equal [true, 0, ['cleanup'], 11], result.notes['open']
  end

  def test_timer_polls_the_path_and_on_older_hosts_the_layers
    script = <<~RUBY
      a = Host.new_model
      CarvexLite.onTimer
      layer = a.layers[0]
      3.times { CarvexLite.onTimer }
      layer.visible = false
      2.times { CarvexLite.onTimer }
      layer.visible = true
      CarvexLite.onTimer
      a.host_path = File.join(Dir.home, 'first.skp')
      2.times { CarvexLite.onTimer }
      Host.note('hooks', P.events.map(&:first) - ['init'])
    RUBY
    [['14.0.4900', %w[on_layer_changed on_layer_changed on_model_path_changed]],
     ['15.0.1', %w[on_model_path_changed]]].each do |version, hooks|
      result = run_ext(script, version: version)
      assert_equal hooks, result.notes['hooks'], "host #{version}"
    end
  end
end
