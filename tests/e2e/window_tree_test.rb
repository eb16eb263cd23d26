# The main window's tree control in the host, driven through the real controls (the extension's
# test seam sends the toolkit's events to the toolbar and the tree): building trees with the
# tools, the drag-and-drop rules as a table, renaming, the "Edit Element" dialog with its usage
# event, editing an operand (a pick), the delete command with its question answered through the
# host's message box, closing and showing the window, and the trees as the model stores them.
# A screenshot of the window with its trees lands beside the extension library.
#
# The default project is tree 0 { operation 1 { operand 2, operand 3 } }; the tools add tree 4
# { operation 5 { operation 6 { operand 8 }, operand 7 } }. A = [0,2]^3 is bound to operand 2,
# B = [1,3]^3 to operand 3.

require_relative 'test_helper'

class WindowTreeTest < E2E::Test
  SCRIPT = E2E::BOX + <<~'RUBY'
    M = CarvexLite
    W = M::WindowTest
    def result(model, id)
      model.entities.find { |e| e.is_a?(Sketchup::Group) && e.get_attribute('CarvexSketchup', 'GenerationID') == id }
    end
    # The items as "id(children)", e.g. "0(1(2 3)) 4".
    def shape(items = W.items)
      items.map { |id, _, _, children| children.empty? ? id.to_s : "#{id}(#{shape(children)})" }.join(' ')
    end
    # The same by labels, which the stored project keeps.
    def labels(items = W.items)
      items.map { |_, label, _, children| children.empty? ? label : "#{label}(#{labels(children)})" }.join(' ')
    end
    # Items with children that are not expanded.
    def collapsed(items = W.items)
      items.flat_map { |id, _, expanded, children| (children.empty? || expanded ? [] : [id]) + collapsed(children) }
    end

    model = Host.new_model
    a = solid(model, [0, 0, 0], [2, 2, 2], [2])
    b = solid(model, [1, 1, 1], [3, 3, 3], [3])
    M.run
    # The user touches the solids: their operands take the solids' names.
    [a, b].each { |s| Host.move(s, s.transformation) }
    Host.run_loop(seconds: 0.3)

    # ---- Building with the tools ----
    W.select([])
    W.click_tool(TREE)
    W.select([4]); W.click_tool(OPERATION)
    W.select([5]); W.click_tool(OPERATION); W.click_tool(OPERAND)
    W.select([6]); W.click_tool(OPERAND)
    Host.note('built', [shape, collapsed])
    W.select([5])
    rect = W.paint
    png = File.join(ENV.fetch('SCREENSHOT_DIR'), 'window_tree.png')
    Host.note('screenshot', system('import', '-window', 'root', '-crop', "#{rect[2]}x#{rect[3]}+#{rect[0]}+#{rect[1]}", png))

    # ---- Drag and drop: [from, to (nil: empty space)] ----
    drags = [[0, 1], [2, 2], [5, 8], [7, 4], [2, nil], [4, 5],
             [7, 6], [7, 8], [6, 3], [6, 5], [1, 4]]
    Host.note('drags', drags.map { |from, to| [from, to, W.drag(from, to), shape, collapsed] })
    Host.run_loop(seconds: 0.3)
    Host.note('moved_result', result(model, 4)&.bounds&.width&.round(6))

    # ---- Renaming: [node, typed text (nil: Escape)] ----
    renames = [[4, 'Schnitt Ä'], [4, ''], [4, nil], [1, 'x'], [2, 'x']]
    Host.note('renames', renames.map { |id, text| [id, W.rename(id, text), W.items.assoc(4)[1]] })
    Host.run_loop(seconds: 0.3)
    Host.note('renamed_result', result(model, 4)&.name)

    # ---- Edit Element ----
    W.answer_edit({ 'show' => true, 'operation' => 'difference' })
    W.select([1]); W.click_tool(MODIFY)
    Host.note('edit', [W.last_edit, W.items.assoc(4)[3].assoc(1)[1]])
    Host.run_loop(seconds: 0.3)
    Host.note('edited_results', [result(model, 4)&.bounds&.width&.round(6), !result(model, 1).nil?])
    W.answer_edit(nil)
    W.double_click
    Host.note('cancelled', [W.last_edit, W.items.assoc(4)[3].assoc(1)[1]])
    W.answer_edit({ 'active' => false })
    W.right_click(4)
    Host.note('tree_edit', [W.last_edit[2], labels])
    # Editing an operand starts a pick; editing a tree then ends it.
    W.select([2]); W.click_tool(MODIFY)
    tool = M.class_variable_get(:@@pickTool)
    Host.note('pick', [model.selected_tool.equal?(tool), Host.status_texts.last])
    W.answer_edit({})
    W.select([4]); W.click_tool(MODIFY)
    Host.note('pick_ended', model.selected_tool.nil?)

    # ---- Delete ----
    UI.messagebox_answers << IDNO
    W.select([5]); W.click_tool(REMOVE)
    Host.note('declined', [shape, Host.messageboxes.last])
    W.select([3]); W.key(127)   # Delete; the host's message box answers Yes
    Host.note('operand_deleted', [shape, b.get_attribute('CarvexSketchup', 'TreeDataIDs')])
    W.select([1, 2, 6, 8]); W.click_tool(REMOVE)
    Host.note('parent_deleted', [shape, a.get_attribute('CarvexSketchup', 'TreeDataIDs'),
                                 W.tools.select { |_, enabled, _| enabled }.map(&:first)])
    W.select([0]); W.key(127)
    Host.note('tree_deleted', [shape, Host.messageboxes.size])

    # ---- Closing hides; "run" shows the same trees ----
    before = labels
    W.close
    hidden = !W.shown
    M.run
    shown = W.shown
    # "run" toggles: a second call hides the window, a third shows it again.
    toggled = [M.run, W.shown, M.run, W.shown]
    Host.note('reshown', [hidden, shown, labels == before, toggled])

    # ---- The stored trees come back in a new window ----
    path = File.join(Dir.home, 'trees.json')
    model.save(path)
    Host.open_model(path)
    M.run
    Host.note('reopened', [before, labels])
  RUBY

  def test_tools_drags_renames_edits_and_deletes_through_the_window
    events = nil
    result = nil
    with_http_server do |server|
      Dir.mktmpdir('carvex-conf-') do |dir|
        conf = File.join(dir, 'services.conf')
        File.write(conf, "service_host = #{server.host}\ncrash_upload_host = 127.0.0.1\n" \
                         "crash_upload_user = test\ncrash_upload_password = 0123456789ab\n")
        result = run_checked(SCRIPT, env: { 'CARVEX_SERVICES_CONF' => conf, 'SCREENSHOT_DIR' => screenshot_dir })
      end
      # The host process has ended; its last requests may still be on their way to the record.
      deadline = E2E.monotonic + 10
      loop do
        events = server.requests.map do |line|
          query = line[/\AGET \S*\?(\S*) HTTP/, 1].to_s
          fields = query.split('&').to_h { |pair| pair.split('=', 2) }
          [fields['et'], fields['ep'].to_s.gsub(/%([0-9A-Fa-f]{2})/) { Regexp.last_match(1).hex.chr }]
        end
        break if events.count { |type, _| type.start_with?('item_') } >= 7 || E2E.monotonic > deadline

        sleep 0.05
      end
    end
    notes = result.notes

    assert_equal ['0(1(2 3)) 4(5(6(8) 7))', []], notes['built']
    assert notes['screenshot'], 'the screenshot was taken'

    # [from, to, drag started, items after, collapsed items]
    expected_drags = [
      [0, 1, false, '0(1(2 3)) 4(5(6(8) 7))'],  # a tree is not dragged
      [2, 2, true, '0(1(2 3)) 4(5(6(8) 7))'],   # onto itself
      [5, 8, true, '0(1(2 3)) 4(5(6(8) 7))'],   # into its own subtree
      [7, 4, true, '0(1(2 3)) 4(5(6(8) 7))'],   # an operand onto a tree
      [2, nil, true, '0(1(2 3)) 4(5(6(8) 7))'], # onto empty space
      [4, 5, false, '0(1(2 3)) 4(5(6(8) 7))'],  # a tree is not dragged
      [7, 6, true, '0(1(2 3)) 4(5(6(7 8)))'],   # operand onto operation: its first child
      [7, 8, true, '0(1(2 3)) 4(5(6(8 7)))'],   # operand onto operand: right after it
      [6, 3, true, '0(1(2 3 6(8 7))) 4(5)'],    # operation onto operand: right after it
      [6, 5, true, '0(1(2 3)) 4(5(6(8 7)))'],   # operation onto operation: its first child
      [1, 4, true, '0 4(1(2 3) 5(6(8 7)))']     # operation onto tree: its first child
    ]
    notes['drags'].zip(expected_drags) do |actual, expected|
      assert_equal expected, actual[0, 4], "drag #{expected[0]} onto #{expected[1].inspect}"
      assert_empty actual[4], 'every item with children is expanded'
    end
    assert_equal 3.0, notes['moved_result'], 'the moved operation gives tree 4 its result'

    assert_equal [[4, [true, true], 'Schnitt Ä'], [4, [true, false], 'Schnitt Ä'], [4, [true, false], 'Schnitt Ä'],
                  [1, [false, false], 'Schnitt Ä'], [2, [false, false], 'Schnitt Ä']], notes['renames']
    assert_equal 'Schnitt Ä', notes['renamed_result'], 'the result group is named after the renamed tree'

    assert_equal [['Edit Element', 300, 5100, ''], 'difference'], notes['edit']
    assert_equal [2.0, true], notes['edited_results'], 'A minus B, and the operation shows its result'
    assert_equal [['Edit Element', 300, 5101, ''], 'difference'], notes['cancelled']
    assert_equal 5100, notes['tree_edit'][0]
    assert_equal [true, 'Please select a solid group or instance'], notes['pick']
    assert notes['pick_ended']

    question = ["Warning\nDo you really want to delete selected items?", 4]
    assert_equal ['0 4(1(2 3) 5(6(8 7)))', question], notes['declined']
    assert_equal ['0 4(1(2) 5(6(8 7)))', []], notes['operand_deleted'], 'the deleted operand leaves its solid'
    shape, ids, enabled = notes['parent_deleted']
    assert_equal '0 4(5)', shape, 'parents deleted with their selected descendants'
    assert_empty ids, 'the deleted items are unbound, and their descendants once their solids are read'
    assert_equal ['4(5)', 4], notes['tree_deleted']
    assert_equal [true, true, true, [true, false, true, true]], notes['reshown']
    before, after = notes['reopened']
    assert_equal before, after

    items = events.select { |type, _| type.start_with?('item_') }
    assert_equal [%w[item_new object], %w[item_new operation], %w[item_new operation], %w[item_new operand],
                  %w[item_new operand], ['item_modify', 'show:1 operation:difference'], ['item_modify', 'active:0']],
                 items
  end

  # What the seam answers is built where the garbage collector sees it: with a collection at
  # every allocation, the items of many trees and the tools come back whole.
  def test_the_seams_answers_survive_the_garbage_collector
    result = run_checked(<<~'RUBY')
      W = CarvexLite::WindowTest
      Host.new_model
      CarvexLite.run
      W.select([])
      30.times { W.click_tool(1000) }
      GC.stress = true
      items, tools = begin
        [W.items, W.tools]
      ensure
        GC.stress = false
      end
      Host.note('items', items.map { |id, label, expanded, children| [id, label, expanded, children.size] })
      Host.note('nested', items[0][3].map { |id, label, _, children| [id, label, children.map { |c| c[0] }] })
      Host.note('tools', tools)
    RUBY
    items = result.notes['items']
    assert_equal [0, 'Tree - 0', true, 1], items[0]
    assert_equal (4..33).map { |id| [id, "Tree - #{id}", false, 0] }, items[1..]
    assert_equal [[1, 'union', [2, 3]]], result.notes['nested']
    assert_equal (1000..1006).to_a, result.notes['tools'].map(&:first)
  end

  private

  def screenshot_dir
    dir = ENV['CARVEX_SCREENSHOT_DIR'] || (E2E.extension_path && File.dirname(E2E.extension_path)) || Dir.tmpdir
    File.expand_path(dir)
  end
end
