# The main job's picture of a model (scripts/model_picture.rb), drawn in this process from a
# small model in the host stand-in: an operand box painted face by face, a result group painted
# as a whole and moved beside it, a mirrored instance and a hidden group. The PNG file is read
# back and its pixels are checked against where the groups' bounds project.

require_relative 'test_helper'
require_relative '../../host/sketchup'
require_relative '../../scripts/model_picture'
require_relative '../support/png_image'

class ModelPictureTest < Minitest::Test
  eval(E2E::BOX) # rubocop:disable Security/Eval -- the scenarios' shared box

  BLUE = [60, 90, 220].freeze
  RED = [220, 60, 50].freeze
  GREEN = [40, 200, 60].freeze

  def setup
    Host.reset!
    @model = Host.new_model
    @operand = @model.entities.add_group
    box(@operand.entities, [0, 0, 0], [2, 2, 2]).each { |face| face.material = material('Blue', BLUE) }
    @result = @model.entities.add_group
    box(@result.entities, [0, 0, 0], [1, 1, 1])
    @result.material = material('Red', RED)
    @result.set_attribute('CarvexSketchup', 'GenerationID', 0)
    @result.transformation = Geom::Transformation.translation([4, 1, 0])
    @hidden = @model.entities.add_group
    box(@hidden.entities, [0, 5, 0], [1, 6, 1])
    @hidden.material = material('Green', GREEN)
    @hidden.hidden = true
    mirror = @model.definitions.add('Plain')
    box(mirror.entities, [0, 0, 0], [1, 1, 1])
    @mirrored = @model.entities.add_instance(mirror, Geom::Transformation.translation([-3, 0, 0]) * Geom::Transformation.scaling(-1, 1, 1))
    @dir = Dir.mktmpdir('carvex-picture-')
  end

  def teardown
    FileUtils.remove_entry(@dir)
  end

  def material(name, rgb)
    @model.materials.add(name).tap { |m| m.color = rgb }
  end

  def write(picture, name = 'picture.png')
    File.join(@dir, name).tap { |path| picture.write(path) }
  end

  # Pixels of the image whose colour leans towards one of the fixture's colours, by name.
  def classify(image)
    kinds = Hash.new { |h, k| h[k] = [] }
    image.each_pixel do |x, y, (r, g, b)|
      kind = if r > g + 60 && r > b + 60 then :red
             elsif b > r + 60 && b > g + 30 then :blue
             elsif g > r + 60 && g > b + 60 then :green
             end
      kinds[kind] << [x, y] if kind
    end
    kinds
  end

  def assert_inside(box, pixels, what)
    left, top, right, bottom = box
    outside = pixels.reject { |x, y| x.between?(left - 1, right + 1) && y.between?(top - 1, bottom + 1) }
    assert_empty outside.first(5), "#{what}: pixels outside its projected bounds #{box.map { |v| v.round(1) }}"
  end

  def area(box) = (box[2] - box[0]) * (box[3] - box[1])

  def test_each_group_is_drawn_in_its_colour_where_its_bounds_project
    picture = ModelPicture.new(@model)
    image = PngImage.read(write(picture))
    assert_equal [960, 540], [image.width, image.height]
    kinds = classify(image)
    { red: @result, blue: @operand }.each do |kind, group|
      box = picture.project_box(group.bounds)
      assert_operator kinds[kind].size, :>, area(box) / 2, "#{kind}: most of its projected bounds is covered"
      assert_inside box, kinds[kind], kind
    end
    assert_empty kinds[:green], 'a hidden group is not drawn'
    # The mirrored instance has the default material: its faces show their fronts (warm), not
    # their backs (bluish), though mirroring turns their triangles round.
    left, top, right, bottom = picture.project_box(@mirrored.bounds).map(&:round)
    region = (left..right).to_a.product((top..bottom).to_a).map { |x, y| image.pixel(x, y) }
    assert_operator region.count { |r, _, b| r > b + 5 }, :>, region.size / 2, 'fronts of the mirrored faces'
    assert_empty region.select { |r, _, b| b > r + 15 }.first(5), 'backs of the mirrored faces'
    [[0, 0], [959, 0], [0, 539], [959, 539]].each do |corner|
      assert image.pixel(*corner).all? { |c| c > 200 }, "the margin at #{corner} is light background"
    end
  end

  # Whether an edge is drawn: the picture changes when the edge is softened, and only along the
  # edge's projection.
  def test_hard_edges_are_drawn_where_seen_soft_and_hidden_ones_are_not
    at = ->(group, p, q) { group.entities.grep(Sketchup::Edge).find { |e| e.vertices.map { |v| v.position.to_a }.sort == [p, q].sort } }
    line = @model.entities.add_line([0.8, 2.5, 0.8], [1.2, 2.5, 1.2])
    cases = [
      # name, edge, its ends in the model, drawn?
      ['edge on the outline', at.call(@result, [1, 1, 0], [1, 1, 1]), [[5, 2, 0], [5, 2, 1]], true],
      ['edge between two seen faces', at.call(@result, [1, 0, 1], [1, 1, 1]), [[5, 1, 1], [5, 2, 1]], true],
      ['edge between two faces turned away', at.call(@result, [0, 1, 0], [1, 1, 0]), nil, false],
      ['line behind the operand', line, nil, false],
      ['edge the user hid', at.call(@result, [0, 0, 1], [1, 0, 1]).tap { |e| e.hidden = true }, nil, false]
    ]
    reference = ModelPicture.new(@model)
    cases.each do |name, edge, ends, drawn|
      refute_nil edge, name
      edge.soft = true
      softened = ModelPicture.new(@model, same_view_as: reference)
      edge.soft = false
      changed = []
      reference.height.times do |y|
        reference.width.times { |x| changed << [x, y] unless softened.pixel(x, y) == reference.pixel(x, y) }
      end
      assert_equal drawn, !changed.empty?, name
      next unless drawn

      a, b = ends.map { |e| reference.project(e) }
      far = changed.reject { |point| distance_to_segment(point, a, b) < 2 }
      assert_empty far.first(5), "#{name}: changed pixels away from its projection #{a} - #{b}"
    end
  end

  def test_the_same_model_gives_the_same_bytes_after_saving_and_reopening
    reference = ModelPicture.new(@model)
    first = File.binread(write(reference, 'first.png'))
    assert_equal first, ModelPicture.new(@model).png, 'drawn twice'
    file = File.join(@dir, 'model.json')
    Host.save_active_model(file)
    assert_equal first, ModelPicture.new(Host.open_model(file)).png, 'drawn from the reopened model'

    # With the result hidden and the same viewpoint, the pixels that change are the result's.
    @result.hidden = true
    without = ModelPicture.new(@model, same_view_as: reference)
    changed = []
    reference.height.times do |y|
      reference.width.times { |x| changed << [x, y] unless without.pixel(x, y) == reference.pixel(x, y) }
    end
    box = reference.project_box(@result.bounds)
    assert_operator changed.size, :>, area(box) / 2
    assert_inside box, changed, 'the result group'
  end

  def test_a_point_that_is_no_finite_number_or_a_size_out_of_range_is_refused
    [
      ['width 0', -> { ModelPicture.new(@model, width: 0) }, /0 x 540 pixels/],
      ['height 100000', -> { ModelPicture.new(@model, height: 100_000) }, /960 x 100000 pixels/],
      ['a group moved to infinity', lambda {
        @result.transformation = Geom::Transformation.translation([Float::INFINITY, 0, 0])
        ModelPicture.new(@model)
      }, /not finite numbers/]
    ].each do |name, draw, message|
      error = assert_raises(ArgumentError, name, &draw)
      assert_match message, error.message, name
    end
  end

  private

  def distance_to_segment(point, a, b)
    d = [b[0] - a[0], b[1] - a[1]]
    t = ((point[0] - a[0]) * d[0] + (point[1] - a[1]) * d[1]) / (d[0]**2 + d[1]**2).to_f
    t = t.clamp(0.0, 1.0)
    Math.hypot(point[0] - (a[0] + t * d[0]), point[1] - (a[1] + t * d[1]))
  end
end
