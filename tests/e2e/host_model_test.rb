# Models of the host stand-in: saving a model and opening it in a later host process, observers
# of every kind with the arguments the host gives them, attributes, the entity tree, tools with
# picking, and undo operations.

require_relative 'test_helper'
require_relative '../../host/sketchup'

# A description of a model in plain values, the same in every process that reads the same model.
MODEL_FINGERPRINT = <<~'RUBY'
  def fingerprint(model)
    describe = lambda do |e|
      common = [e.typename, e.hidden?, e.layer.name, e.material&.name, e.host_attributes]
      common + case e
               when Sketchup::Face
                 [e.host_loops.map { |l| l.map(&:to_a) }, e.normal.to_a, e.back_material&.name,
                  e.vertices.map { |v| e.uv_at(v.position, true).to_a + e.uv_at(v.position, false).to_a }]
               when Sketchup::Edge then [e.vertices.map { |v| v.position.to_a }, e.soft?, e.smooth?, e.faces.size]
               when Sketchup::Group then [e.name, e.transformation.to_a, e.entities.map(&describe)]
               when Sketchup::ComponentInstance then [e.name, e.transformation.to_a, e.definition.name]
               end
    end
    {
      'attributes' => model.host_attributes,
      'layers' => model.layers.map { |l| [l.name, l.visible?] },
      'materials' => model.materials.map { |m| [m.name, m.color] },
      'definitions' => model.definitions.reject(&:group?).map { |d| [d.name, d.host_attributes, d.instances.size, d.entities.map(&describe)] },
      'entities' => model.entities.map(&describe)
    }
  end
RUBY

class HostModelFileTest < E2E::Test
  parallelize_me!

  BUILD = <<~'RUBY'
    require 'fileutils'
    T = Geom::Transformation
    model = Host.new_model
    Host.note(:path_before_saving, model.path)
    model.set_attribute('Carvex', 'serialization_v', 2)
    model.set_attribute('Carvex', '0', [7, 0xffffff, 0, 70_000])
    model.attribute_dictionary('Other', true)['text'] = "Grüße \u{1F600}"
    model.set_attribute('Other', 'float', 0.1)
    model.set_attribute('Other', 'nested', [[1, 2.5], ['a', nil, true, false]])
    model.set_attribute('Other', 'point', Geom::Point3d.new(1, 2, 3))
    hidden_layer = model.layers.add('hidden things')
    hidden_layer.visible = false
    red = model.materials.add('red')
    red.color = [255, 0, 0]
    blue = model.materials.add('blue')

    group = model.entities.add_group
    group.name = 'operand A'
    group.material = red
    group.transformation = T.translation(Geom::Vector3d.new(5, 0, 0)) * T.scaling(-1, 2, 1)
    group.set_attribute('CarvexSketchup', 'TreeDataIDs', [3, 7])
    face = group.entities.add_face([[0, 0, 0], [10, 0, 0], [10, 10, 0], [0, 10, 0]], holes: [[[3, 3, 0], [6, 3, 0], [6, 6, 0], [3, 6, 0]]])
    face.position_material(blue, [[0, 0, 0], [0.5, 0.5], [10, 0, 0], [1, 0.5], [0, 10, 0], [0.5, 2]], false)
    face.material = nil
    inner = group.entities.add_group
    inner.definition.set_attribute('Own', 'kind', 'inner')
    inner.entities.fill_from_mesh(Geom::PolygonMesh.new.tap { |m|
      a, b, c, d = [[0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 2]].map { |p| m.add_point(Geom::Point3d.new(p)) }
      m.add_polygon(a, b, c)
      m.add_polygon(a, c, d)
    }, 0, 0, red, blue)
    inner.entities.grep(Sketchup::Edge).find { |e| e.faces.size == 2 }.tap { |e| e.soft = true; e.smooth = true }
    inner.entities.grep(Sketchup::Face).last.hidden = true

    peg = model.definitions.add('peg')
    peg.set_attribute('Own', 'kind', 'peg')
    peg.entities.add_face([0, 0, 0], [1, 0, 0], [0, 1, 0])
    peg.entities.add_line([0, 0, 0], [0, 0, 3])
    model.entities.add_instance(peg, T.translation(Geom::Vector3d.new(10, 0, 0)) * T.scaling(2, 1, 1)).name = 'first peg'
    second = model.entities.add_instance(peg, T.rotation(Geom::Point3d.new, Geom::Vector3d.new(0, 0, 1), 0.3))
    second.layer = hidden_layer
    second.hidden = true

    FileUtils.mkdir_p(File.join(Dir.home, 'models'))
    model.save(File.join(Dir.home, 'models', 'a.skp'))
    Host.note(:path, model.path)
    Host.note(:fingerprint, fingerprint(model))
  RUBY

  OPEN = <<~'RUBY'
    model = Host.open_model(File.join(Dir.home, 'a.skp'))
    Host.note(:fingerprint, fingerprint(model))
    Host.note(:opened, [model.path, model.title, model.valid?, Sketchup.active_model.equal?(model)])
    Host.close_model(model)
    Host.note(:closed, [model.valid?, Sketchup.active_model])
  RUBY

  def test_a_saved_model_opens_whole_in_a_later_process
    saved = run_host(BUILD, setup: MODEL_FINGERPRINT, extension: false)
    assert saved.success?, saved.describe
    file = saved.file('models/a.skp')
    assert_equal 'host stand-in model', JSON.parse(file)['format'], 'the model file is plain JSON'
    assert_equal '', saved.notes['path_before_saving']
    assert saved.notes['path'].end_with?('/models/a.skp'), saved.notes['path']

    opened = run_host(OPEN, setup: MODEL_FINGERPRINT, extension: false, home_files: { 'a.skp' => file })
    assert opened.success?, opened.describe
    before = saved.notes['fingerprint']
    after = opened.notes['fingerprint']
    %w[attributes layers materials definitions entities].each { |part| assert_equal before[part], after[part], part }

    # The fingerprint itself holds what was saved (a control against comparing two empty ones).
    assert_equal({ 'Carvex' => { 'serialization_v' => 2, '0' => [7, 16_777_215, 0, 70_000] },
                   'Other' => { 'text' => "Grüße \u{1F600}", 'float' => 0.1, 'nested' => [[1, 2.5], ['a', nil, true, false]],
                                'point' => 'Point3d(1.0, 2.0, 3.0)' } }, after['attributes'])
    assert_equal [['Layer0', true], ['hidden things', false]], after['layers']
    assert_equal [['red', [255, 0, 0]], ['blue', nil]], after['materials']
    assert_equal [['peg', { 'Own' => { 'kind' => 'peg' } }, 2]], after['definitions'].map { |d| d.first(3) }
    group, first_peg, second_peg = after['entities']
    assert_equal ['Group', false, 'Layer0', 'red', { 'CarvexSketchup' => { 'TreeDataIDs' => [3, 7] } }, 'operand A'], group.first(6)
    assert_equal [-1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1], group[6]
    assert_equal %w[Edge Edge Edge Edge Edge Edge Edge Edge Face Group], group[7].map(&:first)
    assert_equal [['ComponentInstance', false, 'Layer0', nil, {}, 'first peg'], ['ComponentInstance', true, 'hidden things', nil, {}, '']],
                 [first_peg.first(6), second_peg.first(6)]
    inner_edges = group[7].last[7].select { |e| e.first == 'Edge' }
    assert_equal({ [true, true, 2] => 1, [false, false, 1] => 4 }, inner_edges.map { |e| e.last(3) }.tally)

    path, title, valid, active = opened.notes['opened']
    assert_equal [true, 'a', true], [path.end_with?('/home/a.skp'), title, valid]
    assert active, 'the opened model is the active one'
    assert_equal [false, nil], opened.notes['closed']
  end

  def test_opening_what_is_not_a_model_file_fails
    result = run_host("Host.open_model(File.join(Dir.home, 'notes.txt'))", extension: false,
                                                                            home_files: { 'notes.txt' => '{"format": "other"}' })
    assert_equal 1, result.status.exitstatus
    assert_match(/not a model file of the host stand-in/, result.stderr)
  end
end

class HostModelTest < Minitest::Test
  eval(MODEL_FINGERPRINT) # rubocop:disable Security/Eval -- the same helper the scenarios use

  # Records every callback of every observer kind as [observer, callback, arguments].
  module Records
    CALLBACKS = %i[onNewModel onOpenModel onActivateModel onQuit onPreSaveModel onSaveModel onDeleteModel
                   onActivePathChanged onElementAdded onElementModified onElementRemoved onActiveSectionPlaneChanged
                   onLayerChanged onMaterialChange onMaterialRemove onShadowInfoChanged onRenderingOptionsChanged
                   onActiveToolChanged onToolStateChanged onViewChanged].freeze

    def initialize(log)
      @log = log
    end

    CALLBACKS.each { |callback| define_method(callback) { |*args| @log << [self, callback, args] } }
    def inspect = "#<#{self.class.superclass.name.split('::').last} recorder>"
  end

  def recorder(kind, log) = Class.new(Sketchup.const_get(kind)) { include Records }.new(log)

  def setup
    Host.reset!
    @model = Host.new_model
    @dir = Dir.mktmpdir('carvex-host-model-')
  end

  def teardown
    FileUtils.remove_entry(@dir)
  end

  def test_observers_hear_host_events_with_the_host_arguments_and_detach
    log = []
    model = @model
    red = model.materials.add('red')
    layer = model.layers.add('walls')
    group = model.entities.add_group
    face = group.entities.add_face([0, 0, 0], [1, 0, 0], [1, 1, 0])
    attached = {
      model => recorder(:ModelObserver, log), model.entities => recorder(:EntitiesObserver, log),
      group.entities => recorder(:EntitiesObserver, log), model.layers => recorder(:LayersObserver, log),
      model.materials => recorder(:MaterialsObserver, log), model.shadow_info => recorder(:ShadowInfoObserver, log),
      model.rendering_options => recorder(:RenderingOptionsObserver, log), model.tools => recorder(:ToolsObserver, log),
      model.active_view => recorder(:ViewObserver, log)
    }
    attached.each { |object, observer| object.add_observer(observer) }
    heard_by = ->(object, callback, *args) { [attached.fetch(object), callback, args] }
    path = File.join(@dir, 'saved.skp')
    face_id = face.entityID
    copy = nil
    tool = Object.new

    cases = [
      ['save', -> { Host.save_active_model(path) }, -> { [heard_by[model, :onPreSaveModel, model], heard_by[model, :onSaveModel, model]] }],
      ['erase a face in a group', -> { Host.erase(face) }, -> { [heard_by[group.entities, :onElementRemoved, group.entities, face_id]] }],
      ['move a group', -> { Host.move(group, Geom::Transformation.translation([1, 0, 0])) },
       -> { [heard_by[model.entities, :onElementModified, model.entities, group]] }],
      ['paint a group', -> { Host.paint(group, red) }, -> { [heard_by[model.entities, :onElementModified, model.entities, group]] }],
      ['copy a group', -> { copy = Host.copy(group) }, -> { [heard_by[model.entities, :onElementAdded, model.entities, copy]] }],
      ['hide a layer', -> { Host.set_layer_visible(layer, false) }, -> { [heard_by[model.layers, :onLayerChanged, model.layers, layer]] }],
      ['change a material', -> { Host.fire_material_change(model.materials, red) },
       -> { [heard_by[model.materials, :onMaterialChange, model.materials, red]] }],
      ['delete a material', -> { Host.remove_material(red) }, -> { [heard_by[model.materials, :onMaterialRemove, model.materials, red]] }],
      ['shadows', -> { Host.fire_shadow_info_changed(model.shadow_info, 3) },
       -> { [heard_by[model.shadow_info, :onShadowInfoChanged, model.shadow_info, 3]] }],
      ['rendering options', -> { Host.fire_rendering_options_changed(model.rendering_options, 12) },
       -> { [heard_by[model.rendering_options, :onRenderingOptionsChanged, model.rendering_options, 12]] }],
      ['select a Ruby tool', -> { model.select_tool(tool) },
       -> { [heard_by[model.tools, :onActiveToolChanged, model.tools, 'RubyTool', 1000]] }],
      ['tool state', -> { Host.fire_tool_state_changed(model.tools, 'RubyTool', 1000, 1) },
       -> { [heard_by[model.tools, :onToolStateChanged, model.tools, 'RubyTool', 1000, 1]] }],
      ['select no tool', -> { model.select_tool(nil) },
       -> { [heard_by[model.tools, :onActiveToolChanged, model.tools, 'SelectionTool', 1]] }],
      ['view', -> { Host.fire_view_changed(model.active_view) }, -> { [heard_by[model.active_view, :onViewChanged, model.active_view]] }],
      ['active path', -> { Host.fire_active_path_changed(model) }, -> { [heard_by[model, :onActivePathChanged, model]] }],
      ['section plane', -> { Host.fire_active_section_plane_changed(model.entities) },
       -> { [heard_by[model.entities, :onActiveSectionPlaneChanged, model.entities]] }],
      ['delete model', -> { Host.fire_delete_model(model) }, -> { [heard_by[model, :onDeleteModel, model]] }]
    ]
    cases.each do |name, action, expected|
      log.clear
      action.call
      assert_equal expected.call, log, name
    end
    assert_equal [], group.material.to_a, 'a deleted material leaves the default material behind'
    assert_instance_of Sketchup::Group, copy
    assert_equal attached.to_a, Host.attached_observers
    assert_includes JSON.generate(Host.report['observers']), '["#<Sketchup::Tools>","#<ToolsObserver recorder>"]'

    attached.each { |object, observer| object.remove_observer(observer) }
    log.clear
    Host::EVENTS.each_key { |event| Host.public_send("fire_#{event}", attached.keys.first, :arg) }
    Host.move(group, Geom::Transformation.new)
    model.select_tool(tool)
    assert_empty log, 'detached observers hear nothing'
    assert_empty Host.attached_observers
    attached.each { |object, observer| assert_equal [[observer]], Host.calls_to(object, :remove_observer) }
  end

  def test_application_observers_hear_new_open_and_activate
    log = []
    observer = recorder(:AppObserver, log)
    Sketchup.add_observer(observer)
    @model.save(File.join(@dir, 'first.skp'))
    second = Host.new_model
    opened = Host.open_model(File.join(@dir, 'first.skp'))
    Host.activate_model(second)
    assert_equal [[observer, :onNewModel, [second]], [observer, :onOpenModel, [opened]], [observer, :onActivateModel, [second]]], log
    assert_same second, Sketchup.active_model
    assert_equal [@model, second, opened], Host.models
    refute_same @model, opened, 'opening a file makes a new model object'

    Sketchup.remove_observer(observer)
    Host.close_model(second)
    assert_raises(ArgumentError) { Host.activate_model(second) }
    Host.new_model
    assert_equal 3, log.size, 'a removed application observer hears nothing'
    assert_nil Host.models.find { |m| m.equal?(second) }
  end

  def test_what_pre_save_observers_write_is_in_the_saved_file
    writer = Class.new(Sketchup::ModelObserver) do
      attr_reader :paths

      def onPreSaveModel(model)
        model.attribute_dictionaries&.delete('Carvex')
        model.set_attribute('Carvex', 'buffer_size', 12)
        (@paths ||= []) << model.path
      end

      def onSaveModel(model) = @paths << model.path
    end.new
    @model.set_attribute('Carvex', 'stale', 1)
    @model.add_observer(writer)
    path = File.join(@dir, 'model.skp')
    Host.save_active_model(path)
    assert_equal ['', path], writer.paths, 'the path is the new one once saved'
    reopened = Host.open_model(path)
    assert_equal({ 'Carvex' => { 'buffer_size' => 12 } }, reopened.host_attributes)
    assert_raises(ArgumentError) { Host.new_model.save }
  end

  def test_attribute_values_are_copies_in_the_host
    group = @model.entities.add_group
    assert_nil group.attribute_dictionaries, 'no dictionary yet'
    ids = [1, 2]
    group.set_attribute('CarvexSketchup', 'TreeDataIDs', ids)
    ids << 3
    read = group.get_attribute('CarvexSketchup', 'TreeDataIDs')
    read << 4
    assert_equal [1, 2], group.get_attribute('CarvexSketchup', 'TreeDataIDs'), 'only set_attribute changes a value'
    assert_equal [], group.get_attribute('CarvexSketchup', 'missing', [])
    assert_nil group.get_attribute('Nothing', 'key')
    assert_equal 1, group.attribute_dictionaries.count
    assert_equal [1, 2], group.attribute_dictionary('CarvexSketchup')['TreeDataIDs']

    [{ 'a' => 1 }, :symbol, Object.new, [1, { 'b' => 2 }]].each do |value|
      assert_raises(TypeError, value.inspect) { group.set_attribute('CarvexSketchup', 'bad', value) }
    end
    assert group.delete_attribute('CarvexSketchup', 'TreeDataIDs')
    refute group.delete_attribute('CarvexSketchup', 'TreeDataIDs')
    group.attribute_dictionaries.delete('CarvexSketchup')
    assert_nil group.attribute_dictionaries

    Host.erase(group)
    refute group.valid?
    assert_raises(TypeError) { group.get_attribute('CarvexSketchup', 'TreeDataIDs') }
    assert_raises(TypeError) { group.entities }
  end

  def test_entities_parents_definitions_and_ids
    definition = @model.definitions.add('peg')
    definition.entities.add_face([0, 0, 0], [1, 0, 0], [0, 1, 0])
    instances = 2.times.map { |i| @model.entities.add_instance(definition, Geom::Transformation.translation([i * 3, 0, 0])) }
    group = @model.entities.add_group
    inner = group.entities.add_group
    face = inner.entities.add_face([0, 0, 0], [1, 0, 0], [0, 1, 0])

    assert_equal [definition, definition], instances.map(&:definition)
    assert_equal instances, definition.instances
    assert_equal [inner.definition, group.definition, @model], [face.parent, inner.parent, group.parent]
    assert_same @model, face.model
    refute_respond_to instances.first, :entities, 'an instance has no entities of its own'
    assert_equal [true, false], [group.definition.group?, definition.group?]
    everything = [definition, group, inner, face, *instances, *face.edges, *@model.layers.to_a, @model.materials.add('m')]
    ids = everything.map(&:entityID)
    assert(ids.all?(Integer))
    assert_equal ids.uniq, ids

    group.entities.clear!
    assert_equal 0, group.entities.count
    refute inner.valid?
    refute face.valid?
    assert_nil @model.definitions.find { |d| d.equal?(inner.host_definition) }, "a group's definition goes with it"
    Host.erase(instances.first)
    assert_equal [instances.last], definition.instances
    assert_equal [definition, group.definition], @model.definitions.to_a
  end

  # Removals take the entities out of their collection in one pass: erasing an edge takes its
  # faces, an entity of another collection is left alone, what stays can be drawn on again, and a
  # definition keeps the order of the instances that stay.
  def test_removals_leave_the_collections_whole
    group = @model.entities.add_group
    entities = group.entities
    a = entities.add_face([0, 0, 0], [1, 0, 0], [0, 1, 0])
    b = entities.add_face([1, 0, 0], [1, 1, 0], [0, 1, 0])
    shared = (a.edges & b.edges).first
    elsewhere = @model.entities.add_group
    assert_nil entities.erase_entities(a, shared, elsewhere)
    assert_equal [false, false, false, true], [a, b, shared, elsewhere].map(&:valid?)
    assert_includes @model.entities.to_a, elsewhere
    sides = entities.to_a
    assert_equal 4, sides.size
    assert(sides.all? { |e| e.is_a?(Sketchup::Edge) && e.faces.empty? })
    c = entities.add_face([1, 0, 0], [1, 1, 0], [0, 1, 0])
    assert_equal 6, entities.count, 'the face and its new side'
    assert_equal 2, (c.edges & sides).size, 'two sides of the face stayed'

    definition = @model.definitions.add('peg')
    placed = Array.new(4) { |i| entities.add_instance(definition, Geom::Transformation.translation([i, 0, 0])) }
    Host.erase(placed[1])
    assert_equal [placed[0], placed[2], placed[3]], definition.instances
    inner = entities.add_group
    entities.clear!
    assert_equal [0, [], false], [entities.count, definition.instances, inner.valid?]
    assert_equal [group.definition, elsewhere.definition, definition], @model.definitions.to_a
  end

  # As in the host, whose own work is not done by Ruby calls: groups nested 3 000 deep have their
  # box, are recorded for undo and put back by undo, redo and abort, all on Ruby's usual stack.
  def test_groups_nested_thousands_deep
    depth = 3000
    deepest = lambda do |group|
      group = group.entities.grep(Sketchup::Group).first while group.entities.grep(Sketchup::Group).any?
      group
    end
    @model.start_operation('Nest', true)
    outer = inner = @model.entities.add_group
    (depth - 1).times { inner = inner.entities.add_group.tap { |g| g.transformation = Geom::Transformation.translation([1, 0, 0]) } }
    inner.entities.add_face([0, 0, 0], [1, 0, 0], [0, 1, 0])
    @model.commit_operation
    assert_equal [depth - 1, 0, 0], outer.bounds.min.to_a
    @model.start_operation('Mark', true)
    outer.name = 'outer'
    @model.commit_operation
    @model.start_operation('Dropped', true)
    @model.entities.add_group
    @model.abort_operation
    assert_equal %w[Nest Mark], @model.undo_steps.map(&:first)
    assert_equal 'Mark', Host.undo(@model)
    back = @model.entities.to_a
    assert_equal [''], back.map(&:name)
    assert_equal 4, deepest.call(back.first).entities.count, 'the face and its three edges, at the bottom'
    assert_equal depth, @model.definitions.count, 'the definitions of the groups taken away go with them'
    assert_equal 'Mark', Host.redo(@model)
    assert_equal [depth - 1, 0, 0], @model.entities.first.bounds.min.to_a
  end

  def test_host_versions_offer_what_they_had
    cases = [
      # version, Group#definition, PolygonMesh#set_uv
      ['13.0.1', false, false],
      ['14.0.4900', false, true],
      ['15.3.331', true, true],
      ['17.0.18899', true, true]
    ]
    group = @model.entities.add_group
    mesh = Geom::PolygonMesh.new.tap { |m| m.add_point([0, 0, 0]) }
    cases.each do |version, definition, set_uv|
      Host.version = version
      assert_equal definition, !(group.definition rescue nil).nil?, "#{version}: Group#definition"
      assert_equal set_uv, !(mesh.set_uv(1, [0, 0, 1], true) rescue nil).nil?, "#{version}: set_uv"
      assert_same group.entities, group.host_definition.entities, version
    end
    Host.version = '14.0'
    assert_raises(NoMethodError) { group.definition }
  end

  def test_copies_of_groups_have_their_own_definition
    group = @model.entities.add_group
    group.name = 'operand'
    group.set_attribute('CarvexSketchup', 'TreeDataIDs', [4])
    group.entities.add_face([0, 0, 0], [1, 0, 0], [0, 1, 0])
    copy = Host.copy(group, Geom::Transformation.translation([0, 5, 0]))
    refute_same group.definition, copy.definition
    copy.set_attribute('CarvexSketchup', 'TreeDataIDs', [9])
    assert_equal [[4], [9]], [group, copy].map { |g| g.get_attribute('CarvexSketchup', 'TreeDataIDs') }
    assert_equal ['operand', 4], [copy.name, copy.entities.count]
    assert_equal [0, 5, 0], copy.transformation.origin.to_a
  end

  def test_cut_copy_and_paste_within_a_model_and_into_another
    log = []
    assert_raises(ArgumentError) { Host.paste }
    group = @model.entities.add_group
    group.name = 'operand'
    group.material = @model.materials.add('red').tap { |m| m.color = [255, 0, 0] }
    group.layer = @model.layers.add('walls')
    group.set_attribute('CarvexSketchup', 'TreeDataIDs', [4])
    inner = group.entities.add_group
    face = inner.entities.add_face([0, 0, 0], [1, 0, 0], [0, 1, 0])
    face.back_material = @model.materials.add('blue')
    group.transformation = Geom::Transformation.translation([0, 5, 0])
    @model.entities.add_observer(recorder(:EntitiesObserver, log))
    id = group.entityID
    describe = lambda do |g|
      back = g.entities.grep(Sketchup::Group).first.entities.grep(Sketchup::Face).first.back_material
      [g.name, g.material.name, g.layer.name, g.get_attribute('CarvexSketchup', 'TreeDataIDs'),
       g.transformation.origin.to_a, back.name]
    end
    expected = ['operand', 'red', 'walls', [4], [0, 5, 0], 'blue']

    Host.cut(group, step: 'Cut')
    pasted = Host.paste(step: 'Paste')
    assert_equal expected, describe.call(pasted)
    assert_equal [pasted], @model.entities.to_a
    assert_equal [[:onElementRemoved, id], [:onElementAdded, pasted]], log.map { |_, callback, args| [callback, args[1]] }
    assert_equal [['Cut', :commit], ['Paste', :commit]], @model.operations

    # Into another model, which has a red material of its own and no layer "walls".
    Host.copy_to_clipboard(pasted)
    other = Host.new_model
    own_red = other.materials.add('red')
    copy = Host.paste(other)
    assert_equal expected, describe.call(copy)
    assert_same own_red, copy.material
    assert_equal %w[red blue], other.materials.map(&:name)
    assert_equal [pasted], @model.entities.to_a, 'copying changed nothing'

    peg = other.definitions.add('peg')
    Host.copy_to_clipboard(other.entities.add_instance(peg))
    assert_raises(ArgumentError) { Host.paste(@model) }
    assert_equal 'peg', Host.paste(other).definition.name
    Host.clear_clipboard
    assert_raises(ArgumentError) { Host.paste(other) }
  end

  def test_tools_pick_what_a_test_placed_under_the_cursor
    events = []
    tool = Object.new
    tool.define_singleton_method(:activate) { events << [:activate, (@helper = Sketchup.active_model.active_view.pick_helper) && nil] }
    tool.define_singleton_method(:deactivate) { |view| events << [:deactivate, view] }
    tool.define_singleton_method(:onSetCursor) { events << [:cursor] }
    tool.define_singleton_method(:onLButtonDown) do |flags, x, y, view|
      @helper.do_pick(x, y)
      events << [:down, flags, x, y, view, @helper.best_picked]
    end
    %i[draw suspend resume getMenu].each { |m| tool.define_singleton_method(m) { |arg| events << [m, arg] } }
    group = @model.entities.add_group
    Host.place_for_pick(group, 10, 20)
    view = @model.active_view

    @model.select_tool(tool)
    Host.click(10, 20)
    Host.click(11, 20, 1)
    Host.draw_view
    Host.suspend_tool
    Host.resume_tool
    menu = Host.open_context_menu
    @model.select_tool(nil)
    Host.click(10, 20)
    assert_equal [[:activate, nil], [:cursor], [:down, 0, 10, 20, view, group], [:cursor], [:down, 1, 11, 20, view, nil],
                  [:draw, view], [:suspend, view], [:resume, view], [:getMenu, menu], [:deactivate, view]], events
    assert_equal [['SelectionTool', 1]], [[@model.tools.active_tool_name, @model.tools.active_tool_id]]
    assert_equal [[tool], [nil]], Host.calls_to(@model, :select_tool)
    assert_equal [[10, 20], [11, 20]], Host.calls.select { |_, m, _| m == :do_pick }.map(&:last)
    assert_equal [[]], Host.calls_to(view, :pick_helper), 'what a tool does inside select_tool is logged'
  end

  def test_the_log_holds_what_was_asked_not_the_host_own_work
    entities = @model.entities
    Host.calls.clear
    group = entities.add_group
    group.entities.fill_from_mesh(Geom::PolygonMesh.new.tap { |m| m.add_polygon([0, 0, 0], [1, 0, 0], [0, 1, 0]) }, 0, 11)
    group.erase!
    logged = Host.calls.map { |r, m, _| [r, m] }
    assert_equal [[entities, :add_group], [group, :entities], [group.host_definition.entities, :fill_from_mesh], [group, :erase!]], logged
  end

  def test_operations_and_status_texts_are_recorded
    @model.start_operation('Boolean operation', true)
    Sketchup.status_text = 'Carvex: extracting scene information'
    @model.commit_operation
    @model.start_operation('Boolean operation', true)
    @model.abort_operation
    refute @model.commit_operation, 'nothing left to commit'
    assert_equal [['Boolean operation', :commit], ['Boolean operation', :abort]], @model.operations
    report = JSON.parse(JSON.generate(Host.report))
    assert_equal [['Boolean operation', 'commit'], ['Boolean operation', 'abort']], report['operations']
    assert_equal ['Carvex: extracting scene information'], report['status_texts']
    assert_equal [['Boolean operation', true], ['Boolean operation', true]], Host.calls_to(@model, :start_operation)
  end

  # As the host: an operation that changed nothing makes no undo step and leaves the redo list;
  # a transparent one (the fourth argument), or the one after a next_transparent one (the third),
  # joins the step before, and one Undo takes back both.
  def test_operations_that_change_nothing_make_no_step_and_transparent_ones_join_the_step_before
    entities = @model.entities
    step = lambda do |name, *flags, &change|
      @model.start_operation(name, true, *flags)
      change&.call
      @model.commit_operation
      [@model.undo_steps.map(&:first), @model.redo_steps.size]
    end
    names = -> { entities.map(&:name) }
    log = []
    log << step.call('Draw') { entities.add_group.name = 'g' }
    log << step.call('Nothing')
    log << step.call('Name', false, true) { entities.first.name = 'h' }
    log << [Host.undo(@model), names.call]
    log << step.call('Nothing after the undo')
    log << [Host.redo(@model), names.call]
    log << step.call('First', true) { entities.add_group.name = 'i' }
    log << step.call('Second') { entities.to_a.last.name = 'j' }
    log << [Host.undo(@model), names.call]
    # Content written again as it was is a change: new faces in place of the old ones.
    group = entities.first
    group.entities.add_face([0, 0, 0], [1, 0, 0], [0, 1, 0])
    log << step.call('Refill') do
      group.entities.clear!
      group.entities.add_face([0, 0, 0], [1, 0, 0], [0, 1, 0])
    end
    assert_equal [[['Draw'], 0], [['Draw'], 0], [['Draw'], 0],
                  ['Draw', []], [[], 1], ['Draw', ['h']],
                  [%w[Draw First], 0], [%w[Draw First], 0], ['First', ['h']],
                  [%w[Draw Refill], 0]], log

    # With no step before it, a transparent operation is a step of its own.
    model = Host.new_model
    model.start_operation('Alone', true, false, true)
    model.entities.add_group
    model.commit_operation
    assert_equal ['Alone'], model.undo_steps.map(&:first)
  end

  def test_the_fingerprint_of_a_model_changes_with_it
    # A control for the save and open scenario: the fingerprint notices small changes.
    group = @model.entities.add_group
    group.entities.add_face([0, 0, 0], [1, 0, 0], [0, 1, 0]).edges.first.soft = true
    before = fingerprint(@model)
    changes = [
      -> { group.entities.grep(Sketchup::Edge).first.smooth = true },
      -> { group.set_attribute('D', 'k', 1) },
      -> { group.transformation = Geom::Transformation.translation([0, 0, 1e-9]) },
      -> { group.entities.grep(Sketchup::Face).first.position_material(nil, [[0, 0, 0], [0.5, 0]], true) }
    ]
    changes.each_with_index do |change, i|
      change.call
      after = fingerprint(@model)
      refute_equal before, after, "change #{i}"
      before = after
    end
  end
end
