# Measures of a model in the host, shared by the main job and the end-to-end tests.

# The volume that the faces under `entities` enclose, nested groups included (each placed by its
# transformation), from their triangles: positive when the faces point outwards.
def volume(entities, t = Geom::Transformation.new)
  entities.sum do |e|
    case e
    when Sketchup::Group then volume(e.entities, t * e.transformation)
    when Sketchup::Face
      mesh = e.mesh(0)
      points = mesh.points.map { |p| (t * p).to_a }
      mesh.polygons.sum do |polygon|
        a, b, c = polygon.map { |n| points[n.abs - 1] }
        (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
          a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0
      end
    else 0
    end
  end
end
