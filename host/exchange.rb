# Meshes in and out of the stand-in: OBJ and OFF files read as a group of triangle faces, so that
# meshes made elsewhere can be operands, and groups written as OBJ in model coordinates, so that a
# person can look at a result in any viewer.

module Host
  module Exchange
    # Points and polygons (lists of numbers into the points, from 0) of an OBJ or OFF file.
    def self.read_mesh(path)
      text = File.read(path)
      case File.extname(path).downcase
      when '.obj' then read_obj(text)
      when '.off' then read_off(text)
      else raise ArgumentError, "#{path}: only .obj and .off files can be imported"
      end
    end

    # Vertices ("v x y z") and faces ("f 1 2 3", "f 1/1/1 ...", negative numbers counting back);
    # everything else (normals, texture coordinates, groups, materials) is left out.
    def self.read_obj(text)
      points = []
      polygons = []
      text.each_line do |line|
        words = line.split
        case words.first
        when 'v' then points << Geom::Point3d.new(words[1, 3].map { |w| Float(w) })
        when 'f'
          polygons << words.drop(1).map do |w|
            n = Integer(w.split('/').first)
            n.negative? ? points.size + n : n - 1
          end
        end
      end
      [points, polygons]
    end

    # "OFF", then the counts of vertices, faces and edges, the vertices, and each face as its
    # corner count followed by the corners (from 0); "#" starts a comment.
    def self.read_off(text)
      words = text.each_line.map { |l| l.sub(/#.*/, '') }.join(' ').split
      raise ArgumentError, 'an OFF file starts with OFF' unless words.shift == 'OFF'

      vertex_count, face_count = words.shift(3).map { |w| Integer(w) }
      points = Array.new(vertex_count) { Geom::Point3d.new(words.shift(3).map { |w| Float(w) }) }
      polygons = Array.new(face_count) { words.shift(Integer(words.shift)).map { |w| Integer(w) } }
      [points, polygons]
    end

    # The transformation from an element's coordinates to the model's, through the groups and
    # instances around it (a definition with several instances: through its first one).
    def self.to_model(owner)
      transformation = Geom::Transformation.new
      while owner.is_a?(Sketchup::ComponentDefinition) && (instance = owner.instances.first)
        transformation = instance.transformation * transformation
        owner = instance.parent
      end
      transformation
    end

    # Each visible face under the entities with its transformation to model coordinates;
    # hidden groups and instances are left out.
    def self.each_face(entities, transformation, &block)
      entities.each do |entity|
        next if entity.is_a?(Sketchup::Drawingelement) && entity.hidden?

        case entity
        when Sketchup::Face then yield entity, transformation
        when Sketchup::Group, Sketchup::ComponentInstance
          each_face(entity.host_definition.entities, transformation * entity.transformation, &block)
        end
      end
    end
  end

  class << self
    # Reads an OBJ or OFF file into a new group of triangle faces in `entities` (the active
    # model's by default), named after the file; polygons of more than three corners are
    # triangulated. Answers the group.
    def import_mesh(path, entities = active_model.entities)
      quietly do
        points, polygons = Exchange.read_mesh(path)
        mesh = Geom::PolygonMesh.new(points.size, polygons.size)
        polygons.each do |polygon|
          corners = polygon.map { |i| points.fetch(i) }
          triangles = Triangulation.triangulate([corners], newell_normal(corners)).triangles
          triangles.each { |t| mesh.add_polygon(t.map { |k| corners[k] }) }
        end
        group = entities.add_group
        group.entities.fill_from_mesh(mesh, true, 0)
        group.name = File.basename(path, '.*')
        group
      end
    end

    # Writes the triangles of the visible faces of a group, component instance, entities or model
    # to an OBJ file, in model coordinates, with shared corners written once. Triangles turn
    # counter-clockwise seen from the faces' fronts, mirrored placements included.
    def export_obj(what, path)
      quietly do
        entities, transformation =
          case what
          when Sketchup::Model then [what.entities, Geom::Transformation.new]
          when Sketchup::Entities then [what, Exchange.to_model(what.parent)]
          else [what.host_definition.entities, Exchange.to_model(what.parent) * what.transformation]
          end
        numbers = {}
        vertices = []
        triangles = []
        Exchange.each_face(entities, transformation) do |face, t|
          mesh = face.mesh(0)
          corners = mesh.points.map do |p|
            q = t * p
            numbers[position_key(q)] ||= (vertices << q).size
          end
          mesh.polygons.each do |polygon|
            triangle = polygon.map { |n| corners[n.abs - 1] }
            triangles << (t.determinant.negative? ? triangle.reverse : triangle)
          end
        end
        # Binary mode: the same bytes on every platform (no CR LF on Windows).
        File.open(path, 'wb') do |file|
          file.puts '# triangles written by the host stand-in'
          vertices.each { |v| file.puts format('v %.17g %.17g %.17g', *v.to_a) }
          triangles.each { |t| file.puts "f #{t.join(' ')}" }
        end
        triangles.size
      end
    end
  end
end
