# The tool registry: selection rules of select_tool and toggle_tool, one instance and one Ruby
# `Tool` object per tool and model, the host's tool calls reaching the instance, and Tool objects
# of a dropped model answering false. Tools are registered through the minimal product's probe.

require_relative 'test_helper'

class ToolRegistryTest < E2E::Test
  PRELUDE = <<~RUBY
    P = CarvexLiteProbe
    def tools = CarvexLite.class_variable_get(:@@Tools)
    def tool_events = P.events.map(&:first).select { |e| e.start_with?('tool_', 'create_') }
  RUBY

  def run_ext(script) = run_checked(PRELUDE + script)

  def test_selection_rules
    result = run_ext(<<~RUBY)
      a = Host.new_model
      Host.note('unknown', [P.select_tool('none').equal?(a), a.selected_tool, tools.size, CarvexLite.toolActivate(Object.new, a.active_view)])
      Host.note('register', [P.register_tool('probe'), P.register_tool('probe')])

      P.select_tool('probe')
      invalidations = a.active_view.invalidations
      P.select_tool('probe')
      Host.note('select_twice', [tools.size, a.selected_tool.equal?(tools[0]), tool_events,
                                 a.active_view.invalidations - invalidations])

      P.events.clear
      P.toggle_tool('probe')   # active: selects nil
      P.toggle_tool('probe')   # inactive: selects the tool again
      Host.note('toggle', [tool_events, a.selected_tool.equal?(tools[0]), tools.size])

      P.events.clear
      Host.draw_view
      Host.suspend_tool
      Host.resume_tool
      Host.note('host_calls', tool_events)
    RUBY
    assert_equal [true, nil, 0, false], result.notes['unknown'], 'selects nil, makes nothing'
    assert_equal [true, false], result.notes['register'], 'a second tool of one name is refused'
    assert_match(/A tool with the same name has already been registered/, result.log_file)
    count, selected, events, invalidated = result.notes['select_twice']
    assert_equal 1, count, 'one Ruby Tool object for one tool and model'
    assert selected
    assert_equal %w[create_instance tool_activate tool_deactivate tool_activate], events
    assert_equal 2, invalidated, 'deactivating and activating again each redraw the view'
    assert_equal [%w[tool_deactivate tool_activate], true, 1], result.notes['toggle']
    assert_equal %w[tool_draw tool_suspend tool_resume], result.notes['host_calls']
  end

  def test_tool_of_a_dropped_model_answers_false_and_a_new_model_gets_its_own
    result = run_ext(<<~RUBY)
      a = Host.new_model
      P.register_tool('probe')
      P.select_tool('probe')
      old = tools[0]
      b = Host.new_model
      CarvexLite.onTimer
      Host.note('old', [CarvexLite.toolDraw(old, b.active_view), old.draw(b.active_view),
                        old.deactivate(b.active_view)])
      P.events.clear
      P.select_tool('probe')
      Host.note('new', [tools.size, b.selected_tool.equal?(tools[1]), tool_events])
    RUBY
    assert_equal [false, false, false], result.notes['old']
    assert_equal [2, true, %w[create_instance tool_activate]], result.notes['new']
  end
end
