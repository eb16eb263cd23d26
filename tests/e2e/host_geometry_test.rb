# Geometry of the host stand-in, in this process: transformations, the triangles that faces give
# (concave faces and faces with holes), polygon meshes and fill_from_mesh, bounds, and meshes
# imported from OBJ and OFF files and exported as OBJ.

require_relative 'test_helper'
require_relative '../../host/sketchup'

class HostGeometryTest < Minitest::Test
  P = Geom::Point3d
  V = Geom::Vector3d
  T = Geom::Transformation

  def setup
    Host.reset!
    @model = Host.new_model
  end

  def assert_points_equal(expected, actual, message = nil)
    expected.to_a.zip(actual.to_a) { |e, a| assert_in_delta e, a, 1e-9, message }
  end

  def test_transformations_compose_invert_and_mirror
    mirror = T.scaling(-1, 1, 1)
    turn = T.rotation(P.new(1, 0, 0), V.new(0, 0, 1), Math::PI / 2)
    moved_scaled = T.translation(V.new(10, 0, 0)) * T.scaling(2, 1, 1)
    cases = [
      # name, transformation, point, image of the point, mirrors?
      ['mirror in the yz plane', mirror, P.new(3, 4, 5), P.new(-3, 4, 5), true],
      ['quarter turn about a vertical axis through (1, 0, 0)', turn, P.new(2, 0, 0), P.new(1, 1, 0), false],
      ['scale by 2 along x about (1, 1, 1)', T.scaling(P.new(1, 1, 1), 2, 1, 1), P.new(2, 5, 5), P.new(3, 5, 5), false],
      ['scale first, then move (the right one acts first)', moved_scaled, P.new(1, 1, 1), P.new(12, 1, 1), false],
      ['move first, then scale', T.scaling(2, 1, 1) * T.translation(V.new(10, 0, 0)), P.new(1, 1, 1), P.new(22, 1, 1), false],
      ['mirror after a turn', mirror * turn, P.new(2, 0, 0), P.new(-1, 1, 0), true]
    ]
    cases.each do |name, t, point, image, mirrors|
      assert_points_equal image, t * point, name
      assert_points_equal point, t.inverse * (t * point), "#{name}: inverse"
      assert_points_equal T.new.to_a, (t * t.inverse).to_a, "#{name}: t * inverse"
      assert_equal mirrors, t.determinant.negative?, name
      # Axis times scale gives each column back, mirrors included: a reader that rebuilds the
      # matrix from axes and scales gets the transformation itself.
      rebuilt = [t.xaxis, t.yaxis, t.zaxis].zip([t.xscale, t.yscale, t.zscale]).flat_map { |axis, s| axis.to_a.map { |v| v * s } + [0] }
      assert_points_equal t.to_a.first(12), rebuilt, name
      assert_points_equal t.to_a[12, 3], t.origin.to_a, name
    end
    assert_points_equal [0, 0, 1], (turn * V.new(0, 0, 1)).to_a
    assert_points_equal [0, 1, 0], (turn * V.new(1, 0, 0)).to_a, 'a vector ignores the translation'
    assert_raises(ArgumentError) { T.scaling(1, 0, 1).inverse }
  end

  # Checks the triangles of face.mesh(7) against the face: they turn with the face's normal, cover
  # its area, and meet properly: each side of the face is the side of one triangle, in the
  # direction of its loop and not marked; each diagonal is the side of two triangles, once in
  # each direction, marked hidden both times.
  def assert_triangulates(face, area, name)
    mesh = face.mesh(7)
    total = 0.0
    directed = Hash.new { |h, k| h[k] = [] }
    mesh.polygons.each do |polygon|
      assert_equal 3, polygon.size, name
      a, b, c = polygon.map { |n| mesh.point_at(n.abs) }
      normal = (b - a).cross(c - a)
      assert_operator normal.dot(face.normal), :>, 1e-9, "#{name}: triangle #{polygon} turns against the face"
      total += normal.length / 2
      polygon.each_with_index { |n, k| directed[[n.abs, polygon[(k + 1) % 3].abs]] << n.positive? }
    end
    assert_in_delta area, total, 1e-9, name
    assert_in_delta area, face.area, 1e-9, name

    sides = ([face.outer_loop_points] + face.hole_points).flat_map { |l| l.zip(l.rotate) }
                                                        .map { |p, q| [mesh.point_index(p), mesh.point_index(q)] }
    sides.each do |p, q|
      forward, backward = directed[[p, q]], directed[[q, p]]
      assert_equal 1, forward.size + backward.size, "#{name}: side #{p}-#{q}"
      assert_equal [true], forward + backward, "#{name}: side #{p}-#{q} is not marked"
    end
    sides.each { |p, q| directed.delete([p, q]) && directed.delete([q, p]) }
    directed.each do |(p, q), marks|
      assert_equal [false], marks, "#{name}: diagonal #{p}-#{q}"
      assert_equal [false], directed[[q, p]], "#{name}: diagonal #{p}-#{q} has one triangle only"
    end
    assert_equal face.vertices.size, mesh.count_points, "#{name}: every corner is a point"
    mesh
  end

  def test_faces_triangulate_concave_shapes_and_holes
    square = [[0, 0, 0], [10, 0, 0], [10, 10, 0], [0, 10, 0]]
    hole = [[3, 3, 0], [3, 6, 0], [6, 6, 0], [6, 3, 0]]
    tilt = T.rotation(P.new(1, 2, 3), V.new(1, 2, 0.5), 0.7)
    cases = [
      # name, outer loop, holes, area, normal
      ['L shape', [[0, 0, 0], [4, 0, 0], [4, 1, 0], [1, 1, 0], [1, 4, 0], [0, 4, 0]], [], 7, [0, 0, 1]],
      ['comb with two slots', [[0, 0, 0], [5, 0, 0], [5, 3, 0], [4, 3, 0], [4, 1, 0], [3, 1, 0], [3, 3, 0], [2, 3, 0],
                               [2, 1, 0], [1, 1, 0], [1, 3, 0], [0, 3, 0]], [], 11, [0, 0, 1]],
      ['square with a hole', square, [hole], 91, [0, 0, 1]],
      ['hole given the other way round', square, [hole.reverse], 91, [0, 0, 1]],
      ['clockwise loop: the normal points down', square.reverse, [hole], 91, [0, 0, -1]],
      ['two holes', [[0, 0, 0], [10, 0, 0], [10, 4, 0], [0, 4, 0]],
       [[[1, 1, 0], [2, 1, 0], [2, 2, 0], [1, 2, 0]], [[8, 3, 0], [8, 2, 0], [7, 2, 0], [7, 3, 0]]], 38, [0, 0, 1]],
      # the third hole's nearest vertex is one that an earlier bridge already doubled
      ['three holes', square, [[4, 8], [3, 2], [1, 7]].map { |x, y| [[x, y, 0], [x + 1, y, 0], [x + 1, y + 1, 0], [x, y + 1, 0]] },
       97, [0, 0, 1]],
      ['U shape around a hole in its arm', [[0, 0, 0], [9, 0, 0], [9, 9, 0], [6, 9, 0], [6, 3, 0], [3, 3, 0], [3, 9, 0], [0, 9, 0]],
       [[[7, 5, 0], [8, 5, 0], [8, 7, 0], [7, 7, 0]]], 63 - 2, [0, 0, 1]],
      ['vertical face', [[2, 0, 0], [2, 0, 3], [2, 5, 3], [2, 5, 0]], [], 15, [-1, 0, 0]],
      ['corner on a straight side', [[0, 0, 0], [1, 0, 0], [2, 0, 0], [2, 2, 0], [0, 2, 0]], [], 4, [0, 0, 1]],
      ['tilted square with a hole', square.map { |p| (tilt * p).to_a }, [hole.map { |p| (tilt * p).to_a }], 91,
       (tilt * V.new(0, 0, 1)).to_a]
    ]
    cases.each do |name, outer, holes, area, normal|
      face = @model.entities.add_face(outer, holes: holes)
      assert_points_equal normal, face.normal, name
      mesh = assert_triangulates(face, area, name)
      assert_equal face.vertices.size, mesh.uvs(true).size, name
      (1..mesh.count_points).each { |i| assert_points_equal face.normal, mesh.normal_at(i), name }
    end
  end

  def test_faces_refuse_what_is_not_a_plane_polygon
    [
      ['points off the plane', [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0.5]]],
      ['points on one line', [[0, 0, 0], [1, 0, 0], [2, 0, 0]]],
      ['two points', [[0, 0, 0], [1, 0, 0], [1, 0, 0]]]
    ].each do |name, points|
      assert_raises(ArgumentError, name) { @model.entities.add_face(points) }
    end
    assert_equal 0, @model.entities.count, 'nothing is left of a refused face'
  end

  def test_texture_positions_give_the_texture_coordinates_of_each_side
    face = @model.entities.add_face([0, 0, 0], [4, 0, 0], [4, 2, 0], [0, 2, 0])
    red = @model.materials.add('red')
    face.position_material(red, [P.new(0, 0, 0), [0.5, 0.5], P.new(4, 0, 0), [1.5, 0.5], P.new(0, 2, 0), [0.5, 3]], true)
    face.position_material(red, [P.new(0, 0, 0), [0, 0], P.new(4, 0, 0), [0, 2]], false)
    mesh = face.mesh(7)
    expected = {
      # point, front (u, v), back (u, v): the front maps three points exactly; the back turns a
      # quarter and halves
      [4, 2, 0] => [[1.5, 3], [-1, 2]],
      [0, 2, 0] => [[0.5, 3], [-1, 0]]
    }
    expected.each do |point, (front, back)|
      number = mesh.point_index(P.new(point))
      assert_points_equal front + [1], mesh.uvs(true)[number - 1], "front at #{point}"
      assert_points_equal back + [1], mesh.uv_at(number, false), "back at #{point}"
    end
    assert_same red, face.material
    assert_same red, face.back_material
    plain = face.mesh(0)
    refute plain.uv_set?(1, true), 'flags 0 give points only'
  end

  def test_polygon_meshes_number_points_once
    mesh = Geom::PolygonMesh.new(12)
    a = mesh.add_point(P.new(0, 0, 0))
    b = mesh.add_point([1, 0, 0])
    assert_equal [1, 2, 1], [a, b, mesh.add_point(P.new(0, 0, 0))], 'a point added again keeps its number'
    c = mesh.add_point(P.new(0, 1, 0))
    d = mesh.add_point(P.new(0, 0, 1))
    assert_equal 1, mesh.add_polygon(a, b, c)
    assert_equal 2, mesh.add_polygon(P.new(0, 0, 0), P.new(0, 0, 1), P.new(1, 0, 0)), 'points stand for their numbers'
    mesh.set_uv(b, P.new(0.25, 0.5, 1), true)

    assert_equal [[1, 2, 3], [1, 4, 2]], mesh.polygons
    assert_points_equal [0.25, 0.5, 1], mesh.uvs(true)[1]
    refute mesh.uv_set?(b, false)
    assert_nil mesh.point_at(5)
    assert_points_equal [0, 0, 1], mesh.normal_at(c), 'the normal of the one polygon at the point'
    assert_points_equal V.new(0, 1, 1).normalize, mesh.normal_at(a), 'the mean of the polygons at the point'
    assert_raises(ArgumentError) { mesh.add_polygon(a, b, 9) }
  end

  # A closed box of 12 triangles (6 squares cut in two), numbered as the host numbers points.
  def box_mesh(size = [2, 3, 4])
    mesh = Geom::PolygonMesh.new
    x, y, z = size
    corners = [[0, 0, 0], [x, 0, 0], [x, y, 0], [0, y, 0], [0, 0, z], [x, 0, z], [x, y, z], [0, y, z]]
    n = corners.map { |c| mesh.add_point(P.new(c)) }
    [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]].each do |q|
      mesh.add_polygon(n[q[0]], n[q[1]], n[q[2]])
      mesh.add_polygon(n[q[0]], n[q[2]], n[q[3]])
    end
    mesh
  end

  def test_fill_from_mesh_makes_faces_that_share_their_edges_and_leaves_out_flat_polygons
    red = @model.materials.add('red')
    blue = @model.materials.add('blue')
    group = @model.entities.add_group
    mesh = box_mesh
    mesh.add_polygon(1, 2, 1) # two corners in one point
    mesh.add_polygon(P.new(0, 0, 0), P.new(1, 0, 0), P.new(2, 0, 0)) # on one line
    assert group.entities.fill_from_mesh(mesh, 0, 11, red, blue)

    faces = group.entities.grep(Sketchup::Face)
    edges = group.entities.grep(Sketchup::Edge)
    assert_equal [12, 18, 30], [faces.size, edges.size, group.entities.count]
    assert(edges.all? { |e| e.faces.size == 2 }, 'a closed box: every edge has two faces')
    faces.each do |face|
      assert_equal 3, face.edges.size
      face.edges.each { |e| assert_includes e.faces, face }
      outward = face.vertices.map(&:position).sum(V.new) { |p| V.new(p.to_a) }.scale(1 / 3.0) - V.new(1, 1.5, 2)
      assert_operator face.normal.dot(outward), :>, 0, 'normals follow the polygon order: outwards'
      assert_equal [red, blue], [face.material, face.back_material]
    end
    assert_equal [0, 0], [edges.count(&:soft?), edges.count(&:smooth?)], 'no polygon edge was marked'
    assert_in_delta 2 * (6 + 8 + 12), faces.sum(&:area), 1e-9
    assert_equal [[0.0, 0.0, 0.0], [2.0, 3.0, 4.0]], [group.bounds.min.to_a, group.bounds.max.to_a]
  end

  def test_fill_from_mesh_marked_edges_and_texture_coordinates
    cases = [
      # flags, marked edge: [hidden, soft, smooth]
      [0, [false, false, false]],
      [1, [true, false, false]],
      [2, [false, true, false]],
      [11, [true, true, true]]
    ]
    cases.each do |flags, expected|
      entities = @model.entities.add_group.entities
      mesh = Geom::PolygonMesh.new
      a, b, c, d = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]].map { |p| mesh.add_point(P.new(p)) }
      [[a, [0, 0]], [b, [1, 0]], [c, [1, 1]], [d, [0, 1]]].each { |n, uv| mesh.set_uv(n, P.new(uv + [1]), true) }
      mesh.add_polygon(a, b, -c) # the edge from c back to a is the square's diagonal
      mesh.add_polygon(a, c, d)
      entities.fill_from_mesh(mesh, 0, flags)
      diagonal = entities.grep(Sketchup::Edge).find { |e| e.faces.size == 2 }
      assert_equal expected, [diagonal.hidden?, diagonal.soft?, diagonal.smooth?], "flags #{flags}"
      entities.grep(Sketchup::Face).each do |face|
        assert_points_equal [0.25, 0.75, 1], face.uv_at(P.new(0.25, 0.75, 0), true), 'texture from the mesh'
      end
    end
  end

  def test_bounds_are_in_the_parent_coordinates
    outer = @model.entities.add_group
    inner = outer.entities.add_group
    inner.entities.fill_from_mesh(box_mesh([1, 1, 1]), 0, 0)
    inner.transformation = T.translation(V.new(5, 0, 0)) * T.scaling(2, 1, 1)
    outer.transformation = T.rotation(P.new(0, 0, 0), V.new(0, 0, 1), Math::PI / 2)
    definition = @model.definitions.add('unit box')
    definition.entities.fill_from_mesh(box_mesh([1, 1, 1]), 0, 0)
    instance = @model.entities.add_instance(definition, T.translation(V.new(10, 0, 0)) * T.scaling(2, 1, 1))
    cases = [
      ['inner group in the outer group', inner.bounds, [5, 0, 0], [7, 1, 1]],
      ['outer group in the model, turned a quarter', outer.bounds, [-1, 5, 0], [0, 7, 1]],
      ['component instance', instance.bounds, [10, 0, 0], [12, 1, 1]],
      ['the model', @model.bounds, [-1, 0, 0], [12, 7, 1]],
      ['the definition', definition.bounds, [0, 0, 0], [1, 1, 1]]
    ]
    cases.each do |name, box, min, max|
      assert_points_equal min, box.min, name
      assert_points_equal max, box.max, name
    end
    assert Geom::BoundingBox.new.empty?
    assert_same outer.definition, inner.parent, 'a group lies in the definition of the group around it'
    assert_same @model, outer.parent
    assert_equal [instance], definition.instances
    assert_equal [outer], outer.definition.instances
  end

  # Signed volume of the triangles of an OBJ text: positive when they turn outwards.
  def obj_volume(text)
    vertices = text.lines.grep(/^v /).map { |l| l.split.drop(1).map(&:to_f) }
    text.lines.grep(/^f /).sum do |l|
      a, b, c = l.split.drop(1).map { |n| vertices[n.to_i - 1] }
      (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0
    end
  end

  CUBE_OFF = <<~TEXT
    OFF
    # a cube of side 2 with square faces
    8 6 12
    0 0 0
    2 0 0
    2 2 0
    0 2 0
    0 0 2
    2 0 2
    2 2 2
    0 2 2
    4 0 3 2 1
    4 4 5 6 7
    4 0 1 5 4
    4 1 2 6 5
    4 2 3 7 6
    4 3 0 4 7
  TEXT

  # A box 3 x 1 x 1 in OBJ, with texture and normal numbers and numbers counted back from the end.
  BOX_OBJ = <<~TEXT
    o box
    v 0 0 0
    v 3 0 0
    v 3 1 0
    v 0 1 0
    v 0 0 1
    v 3 0 1
    v 3 1 1
    v 0 1 1
    vt 0 0
    vn 0 0 1
    usemtl any
    f 1/1/1 4/1/1 3/1/1 2/1/1
    f -4 -3 -2 -1
    f 1//1 2//1 6//1 5//1
    f 2 3 7 6
    f 3 4 8 7
    f 4 1 5 8
  TEXT

  def test_imported_meshes_export_with_their_volume
    Dir.mktmpdir do |dir|
      File.write(File.join(dir, 'cube.off'), CUBE_OFF)
      File.write(File.join(dir, 'box.obj'), BOX_OBJ)
      inward = CUBE_OFF.lines.map { |l| l =~ /\A4 / ? "4 #{l.split.drop(1).reverse.join(' ')}\n" : l }.join
      File.write(File.join(dir, 'inward.off'), inward)

      cube = Host.import_mesh(File.join(dir, 'cube.off'), @model.entities)
      box = Host.import_mesh(File.join(dir, 'box.obj'), @model.entities)
      inside_out = Host.import_mesh(File.join(dir, 'inward.off'), @model.entities)
      assert_equal %w[cube box inward], [cube.name, box.name, inside_out.name]
      [cube, box].each do |group|
        assert(group.entities.grep(Sketchup::Face).all? { |f| f.vertices.size == 3 }, 'triangles')
        assert(group.entities.grep(Sketchup::Edge).all? { |e| e.faces.size == 2 }, 'closed')
      end

      holder = @model.entities.add_group
      nested = Host.import_mesh(File.join(dir, 'box.obj'), holder.entities)
      nested.transformation = T.scaling(-1, 1, 1) # a mirrored copy inside
      holder.transformation = T.translation(V.new(0, 0, 10)) * T.scaling(1, 2, 1)
      cube.transformation = T.translation(V.new(5, 5, 5)) * T.scaling(-1, 1, 1)

      cases = [
        # exported, volume, lowest corner in the model
        [cube, 8, [3, 5, 5]],
        [box, 3, [0, 0, 0]],
        [nested, 6, [-3, 0, 10]],
        [holder.entities, 6, [-3, 0, 10]],
        [inside_out, -8, [0, 0, 0]] # control: the volume tells inside out from outside in
      ]
      cases.each_with_index do |(what, volume, low), i|
        path = File.join(dir, "out#{i}.obj")
        assert_equal 12, Host.export_obj(what, path)
        text = File.read(path)
        assert_in_delta volume, obj_volume(text), 1e-9, "export #{i}"
        corner = text.lines.grep(/^v /).map { |l| l.split.drop(1).map(&:to_f) }.transpose.map(&:min)
        assert_points_equal low, corner, "export #{i}"
      end
    end
  end
end
