# The embedded Ruby glue: menu items made by add_menu_item, the view observer's remembered model,
# and the observer callbacks' signatures as the host calls them.

require_relative 'test_helper'
require_relative 'host_events'

class RubyGlueTest < E2E::Test
  def run_ext(script) = run_checked("P = CarvexLiteProbe\n#{script}")

  def test_menu_items_show_their_check_mark_and_call_the_named_function
    result = run_ext(<<~RUBY)
      a = Host.new_model
      menu = Sketchup::Menu.new('Extensions')
      CarvexLite.add_menu_item(menu, 'Checked', 1, 'deleteModel', a)
      CarvexLite.add_menu_item(menu, 'Unchecked', 0, 'saveModel', a)
      Host.note('states', [menu.host_state('Checked') == MF_CHECKED, menu.host_state('Unchecked') == MF_UNCHECKED])
      menu.host_choose('Checked')
      menu.host_choose('Unchecked')
      Host.note('hooks', P.events.map { |e| [e[0], e[1].equal?(a)] })
    RUBY
    assert_equal [true, true], result.notes['states']
    assert_equal [['init', true], ['on_delete_model', true], ['on_save_model', true]], result.notes['hooks']
  end

  def test_view_observer_keeps_the_model_it_was_made_for
    result = run_ext(<<~RUBY)
      a = Host.new_model
      observer = CarvexLite::ViewObserver.new
      b = Host.new_model
      Host.note('answer', observer.onViewChanged(b.active_view))
      Host.note('model', observer.instance_variable_get(:@model).equal?(a))
      Host.note('hooks', P.events.map { |e| [e[0], e[1].equal?(b) || e[1].equal?(b.active_view)] })
    RUBY
    assert_equal true, result.notes['answer']
    assert result.notes['model']
    assert_equal [['init', true], ['on_view_changed', true]], result.notes['hooks']
  end

  # Each observer class's callbacks with the number of arguments the host passes.
  def test_observer_callbacks_take_the_hosts_arguments
    result = run_ext(<<~RUBY)
      Host.note('arities', %w[AppObserver ModelObserver EntitiesObserver LayersObserver MaterialsObserver
                              ShadowInfoObserver RenderingOptionsObserver ToolsObserver ViewObserver Tool].to_h do |c|
        k = CarvexLite.const_get(c)
        [c, k.instance_methods(false).sort.to_h { |m| [m.to_s, k.instance_method(m).arity] }]
      end)
    RUBY
    assert_equal E2E.glue_methods, result.notes['arities']
  end
end
