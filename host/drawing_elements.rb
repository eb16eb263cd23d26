# The drawing elements of a model: vertices, edges, faces, component definitions, and the groups
# and component instances that place a definition's entities with a transformation.

module Sketchup
  class Vertex < Entity
    attr_reader :position

    def initialize(position, parent)
      super()
      @position = position
      @parent = parent
    end

    def inspect = "#<Sketchup::Vertex #{@entityID} #{@position.to_a}>"
  end

  class Edge < Drawingelement
    attr_reader :vertices

    def initialize(start, finish)
      super()
      @vertices = [start, finish]
      @faces = []
      @soft = false
      @smooth = false
    end

    # The faces that the edge bounds, in the order they were made.
    def faces = @faces.dup
    def start = @vertices[0]
    def end = @vertices[1]
    def length = @vertices[0].position.distance(@vertices[1].position)
    def soft? = @soft
    def smooth? = @smooth

    def soft=(soft)
      @soft = soft ? true : false
    end

    def smooth=(smooth)
      @smooth = smooth ? true : false
    end

    def host_points(transformation) = @vertices.map { |v| transformation * v.position }
    def host_faces = @faces
    def host_add_face(face) = (@faces << face unless @faces.include?(face))
    def host_forget_face(face) = @faces.delete(face)
  end

  # A plane face: an outer loop and any number of holes. Its normal follows the outer loop's
  # order (right-hand rule). Each side has its material and its texture position: texture
  # coordinates are an affine function of the point in the face's plane; without a texture
  # position they are the point's coordinates along the plane axes of Host.plane_axes.
  class Face < Drawingelement
    attr_reader :back_material

    def initialize(vertex_loops, normal)
      super()
      @loops = vertex_loops
      @normal = normal
      @edges = []
      @back_material = nil
      @uv = { true => nil, false => nil }
    end

    def normal = Geom::Vector3d.new(@normal.to_a)
    def edges = @edges.dup
    def vertices = @loops.flatten.uniq
    def outer_loop_points = @loops.first.map(&:position)
    def hole_points = @loops.drop(1).map { |l| l.map(&:position) }

    # Area of the outer loop less the holes.
    def area
      loops = @loops.map { |l| l.map(&:position) }
      Host.polygon_area(loops.first) - loops.drop(1).sum { |l| Host.polygon_area(l) }
    end

    def host_back_material = @back_material

    def back_material=(material)
      @back_material = Host.find_material(model, material)
    end

    # The face's triangles as a polygon mesh: its points (the outer loop, then the holes), and with
    # the flags (PolygonMesh::UVQ_FRONT, UVQ_BACK, NORMALS; 7 for all) the texture coordinates of
    # each side and the face's normal at every point. Triangles turn counter-clockwise seen from
    # the front; a diagonal of the triangulation is marked by the negative number of the point it
    # starts from.
    def mesh(flags = 0)
      host_check_valid
      points = @loops.flatten.map(&:position)
      triangulation = Host::Triangulation.triangulate(@loops.map { |l| l.map(&:position) }, @normal)
      mesh = Geom::PolygonMesh.new(points.size, triangulation.triangles.size)
      numbers = points.map { |p| mesh.add_point(p) }
      points.each_with_index do |p, i|
        mesh.host_set_uv(numbers[i], uv_at(p, true), true) if flags & Geom::PolygonMesh::UVQ_FRONT != 0
        mesh.host_set_uv(numbers[i], uv_at(p, false), false) if flags & Geom::PolygonMesh::UVQ_BACK != 0
        mesh.host_set_normal(numbers[i], @normal) if flags & Geom::PolygonMesh::NORMALS != 0
      end
      triangulation.triangles.each do |triangle|
        mesh.add_polygon(triangle.each_with_index.map do |corner, k|
          following = triangle[(k + 1) % 3]
          triangulation.boundary_edge?(corner, following) ? numbers[corner] : -numbers[corner]
        end)
      end
      mesh
    end

    # Paints a side and positions its texture: `pairs` alternates model points and texture
    # coordinates (Point3d or [u, v]); one pair moves the texture, two also turn and scale it,
    # three or more map the first three exactly.
    def position_material(material, pairs, front)
      host_check_valid
      front ? self.material = material : self.back_material = material
      host_position_texture(pairs.each_slice(2).to_a, front)
      true
    end

    # Texture coordinates (u, v, q) at a point of the face on one side.
    def uv_at(point, front = true)
      s, t = plane_coordinates(point)
      m = @uv[front ? true : false] || [1.0, 0.0, 0.0, 0.0, 1.0, 0.0]
      Geom::Point3d.new(m[0] * s + m[1] * t + m[2], m[3] * s + m[4] * t + m[5], 1.0)
    end

    def host_texture_position(front) = @uv[front ? true : false]&.dup

    def host_set_texture_position(front, values)
      @uv[front ? true : false] = values&.map(&:to_f)
    end

    def host_set_materials(front, back)
      @material = front
      @back_material = back
    end

    def host_edges = @edges
    def host_add_edge(edge) = (@edges << edge unless @edges.include?(edge))
    def host_loops = @loops.map { |l| l.map(&:position) }
    def host_points(transformation) = @loops.flatten.map { |v| transformation * v.position }

    # Texture position from [point, uv] pairs, as (u, v) = m * (s, t, 1) in plane coordinates.
    def host_position_texture(pairs, front)
      st = pairs.map { |p, _| plane_coordinates(Geom::Point3d.new(p.to_a)) }
      uv = pairs.map { |_, w| w.to_a.first(3).then { |u, v, q| q && q != 0 ? [u / q, v / q] : [u, v] } }
      @uv[front ? true : false] = Host.texture_map(st, uv)
    end

    private

    def plane_coordinates(point)
      xaxis, yaxis = @axes ||= Host.plane_axes(@normal)
      [xaxis.x * point.x + xaxis.y * point.y + xaxis.z * point.z, yaxis.x * point.x + yaxis.y * point.y + yaxis.z * point.z]
    end
  end

  # The entities behind groups and component instances. A group's definition belongs to that
  # group alone.
  class ComponentDefinition < Drawingelement
    attr_reader :entities
    attr_accessor :name

    def initialize(name, group: false)
      super()
      @name = name
      @group = group
      @instances = {}.compare_by_identity # in the order they were placed
      @entities = Entities.new(self)
    end

    def group? = @group
    def instances = @instances.keys
    def count_instances = @instances.size

    # The points of the entities under `transformation`, those of the groups and instances in
    # them included, with a stack of its own: they may be nested deeper than Ruby's stack allows
    # calls.
    def host_points(transformation)
      points = []
      pending = [[self, transformation]]
      until pending.empty?
        definition, placed = pending.pop
        definition.entities.each do |e|
          if e.is_a?(Host::Placement)
            pending << e.host_placed(placed)
          else
            points.concat(e.host_points(placed))
          end
        end
      end
      points
    end

    def host_add_instance(instance) = (@instances[instance] = true)
    def host_forget_instance(instance) = @instances.delete(instance)
    def inspect = "#<Sketchup::ComponentDefinition #{@entityID} #{@name}>"
  end
end

module Host
  # What groups and component instances share: a definition placed by a transformation.
  module Placement
    def definition
      host_check_valid
      @definition
    end

    def transformation
      host_check_valid
      Geom::Transformation.new(@transformation)
    end

    def transformation=(transformation)
      host_check_valid
      @transformation = Geom::Transformation.new(transformation)
    end

    def name
      host_check_valid
      @name
    end

    def name=(name)
      host_check_valid
      @name = name.to_s
    end

    def host_points(transformation) = @definition.host_points(transformation * @transformation)
    # The definition and where it goes under `transformation`.
    def host_placed(transformation) = [@definition, transformation * @transformation]
    def host_definition = @definition

    # The host side: the element leaves the model; a group takes its definition with it.
    def host_unplace
      @definition.host_forget_instance(self)
      @definition.parent.host_remove(@definition) if @definition.group?
    end

    private

    def place(definition, transformation)
      @definition = definition
      @transformation = Geom::Transformation.new(transformation)
      @name = ''
      definition.host_add_instance(self)
    end
  end
end

module Sketchup
  class Group < Drawingelement
    include Host::Placement

    def initialize(definition, transformation = Geom::Transformation.new)
      super()
      place(definition, transformation)
    end

    # Hosts before version 15 give a group no `definition`.
    def definition
      Host.require_version(15, 'Sketchup::Group#definition')
      super
    end

    def entities
      host_check_valid
      @definition.entities
    end
  end

  # An instance has no `entities` of its own: they are its definition's.
  class ComponentInstance < Drawingelement
    include Host::Placement

    def initialize(definition, transformation = Geom::Transformation.new)
      super()
      place(definition, transformation)
    end
  end
end

module Host
  # The affine map (u, v) = m * (s, t, 1), as six numbers, through pairs of plane coordinates and
  # texture coordinates: one pair translates, two make a similarity, three give the whole map.
  def self.texture_map(st, uv)
    case st.size
    when 0 then nil
    when 1 then [1.0, 0.0, uv[0][0] - st[0][0], 0.0, 1.0, uv[0][1] - st[0][1]]
    when 2
      z = Complex(st[1][0] - st[0][0], st[1][1] - st[0][1])
      return texture_map(st.first(1), uv.first(1)) if z.abs.zero?

      a = Complex(uv[1][0] - uv[0][0], uv[1][1] - uv[0][1]) / z
      b = Complex(*uv[0]) - a * Complex(*st[0])
      [a.real, -a.imag, b.real, a.imag, a.real, b.imag].map(&:to_f)
    else
      (s0, t0), (s1, t1), (s2, t2) = st
      det = (s1 - s0) * (t2 - t0) - (s2 - s0) * (t1 - t0)
      return texture_map(st.first(2), uv.first(2)) if det.abs < 1e-300

      [0, 1].flat_map do |c|
        d1 = uv[1][c] - uv[0][c]
        d2 = uv[2][c] - uv[0][c]
        a = (d1 * (t2 - t0) - d2 * (t1 - t0)) / det
        b = ((s1 - s0) * d2 - (s2 - s0) * d1) / det
        [a, b, uv[0][c] - a * s0 - b * t0]
      end
    end
  end

  def self.major_version
    text = version
    @major_version = [text, text.split('.').first.to_i] unless @major_version&.first.equal?(text)
    @major_version.last
  end

  # Raises as a host older than `major` does for a method that it does not have yet.
  def self.require_version(major, what)
    return if major_version >= major

    raise NoMethodError, "undefined method #{what} on host version #{version}"
  end
end

Host.record_calls(Sketchup::Edge, :faces, :soft=, :smooth=)
Host.record_calls(Sketchup::Face, :mesh, :back_material, :normal, :back_material=, :position_material)
Host.record_calls(Sketchup::ComponentDefinition, :entities, :instances)
Host.record_calls(Sketchup::Group, :definition, :entities, :transformation, :transformation=, :name, :name=)
Host.record_calls(Sketchup::ComponentInstance, :definition, :transformation, :transformation=, :name, :name=)
