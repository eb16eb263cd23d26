# Polygon meshes (Geom::PolygonMesh) and the triangulation the host gives of a face.
#
# Point and polygon numbers count from 1, as the host's do. A negative entry in a polygon marks
# the edge from that point to the next one in the polygon as hidden: in the meshes that faces
# answer, those are the diagonals that the triangulation added, not edges of the face.

module Geom
  class PolygonMesh
    # The flags of Face#mesh: points are always there; these add texture coordinates and normals.
    UVQ_FRONT = 1
    UVQ_BACK = 2
    NORMALS = 4

    # The flags of Entities#fill_from_mesh for polygon edges marked negative.
    HIDE_BASED_ON_INDEX = 1
    SOFTEN_BASED_ON_INDEX = 2
    AUTO_SOFTEN = 4
    SMOOTH_SOFT_EDGES = 8

    # The sizes are hints only, as the host takes them.
    def initialize(_points_hint = 0, _polygons_hint = 0)
      @points = []
      @index = {}
      @polygons = []
      @uvs = { true => [], false => [] }
      @normals = []
    end

    # Answers the point's number. A point that the mesh holds already keeps its number, so a
    # point shared by several polygons has one number and one texture coordinate per side.
    def add_point(point)
      point = Point3d.new(point.to_a)
      key = Host.position_key(point)
      @index[key] ||= (@points << point).size
    end

    # The number of a point that the mesh holds, or nil.
    def point_index(point) = @index[Host.position_key(point)]

    # add_polygon(n1, n2, n3, ...), add_polygon(points...) or add_polygon([...]). Answers the
    # polygon's number.
    def add_polygon(*corners)
      corners = corners.first if corners.size == 1 && corners.first.is_a?(Array)
      raise ArgumentError, 'a polygon needs at least 3 points' if corners.size < 3

      numbers = corners.map do |corner|
        next add_point(corner) unless corner.is_a?(Integer)
        raise ArgumentError, "no point #{corner} in the mesh" if corner.zero? || corner.abs > @points.size

        corner
      end
      (@polygons << numbers).size
    end

    # Texture coordinates (u, v, q) of a point for the front side (front true) or the back.
    def set_uv(number, uvq, front)
      Host.require_version(14, 'Geom::PolygonMesh#set_uv')
      host_set_uv(number, uvq, front)
    end

    def host_set_uv(number, uvq, front)
      check_number(number)
      @uvs[front ? true : false][number - 1] = Point3d.new(uvq.to_a)
      number
    end

    # The host side: the normal a face gives its points.
    def host_set_normal(number, normal)
      check_number(number)
      @normals[number - 1] = Vector3d.new(normal.to_a)
    end

    def points = @points.map { |p| Point3d.new(p.to_a) }
    def count_points = @points.size
    def count_polygons = @polygons.size
    def polygons = @polygons.map(&:dup)
    def polygon_at(number) = @polygons[number - 1]&.dup

    def point_at(number)
      number.between?(1, @points.size) ? Point3d.new(@points[number - 1].to_a) : nil
    end

    def polygon_points_at(number)
      @polygons[number - 1]&.map { |n| point_at(n.abs) }
    end

    # The texture coordinates of every point for one side; a point without any answers (0, 0, 1).
    def uvs(front = true)
      Array.new(@points.size) { |i| uv_at(i + 1, front) }
    end

    def uv_at(number, front = true)
      uv = @uvs[front ? true : false][number - 1]
      uv ? Point3d.new(uv.to_a) : Point3d.new(0, 0, 1)
    end

    def uv_set?(number, front) = !@uvs[front ? true : false][number - 1].nil?

    # The normal given to the point, else the mean of the normals of the polygons that use it.
    def normal_at(number)
      return nil unless number.between?(1, @points.size)
      return Vector3d.new(@normals[number - 1].to_a) if @normals[number - 1]

      sum = @polygons.select { |poly| poly.any? { |n| n.abs == number } }
                     .map { |poly| Host.newell_normal(poly.map { |n| @points[n.abs - 1] }) }
                     .reduce(Vector3d.new) { |a, b| a + b }
      sum.length.zero? ? sum : sum.normalize
    end

    def transform!(transformation)
      @points.map! { |p| transformation * p }
      @index = @points.each_with_index.to_h { |p, i| [Host.position_key(p), i + 1] }
      self
    end

    def inspect = "#<Geom::PolygonMesh #{@points.size} points, #{@polygons.size} polygons>"

    private

    def check_number(number)
      raise ArgumentError, "no point #{number} in the mesh" unless number.is_a?(Integer) && number.between?(1, @points.size)
    end
  end
end

module Host
  # Points closer than this in every coordinate are one point for meshes and edges.
  POSITION_GRID = 1.0e-6

  def self.position_key(point)
    return [(point.x / POSITION_GRID).round, (point.y / POSITION_GRID).round, (point.z / POSITION_GRID).round] if point.is_a?(Geom::Point3d)

    point.to_a.first(3).map { |c| (c / POSITION_GRID).round }
  end

  # The normal of a polygon by Newell's method (length twice its area), right-hand rule.
  def self.newell_normal(points)
    n = [0.0, 0.0, 0.0]
    points.each_with_index do |a, i|
      b = points[(i + 1) % points.size]
      n[0] += (a.y - b.y) * (a.z + b.z)
      n[1] += (a.z - b.z) * (a.x + b.x)
      n[2] += (a.x - b.x) * (a.y + b.y)
    end
    Geom::Vector3d.new(n)
  end

  # Two unit axes in the plane of `normal`, with xaxis x yaxis = normal.
  def self.plane_axes(normal)
    n = normal.normalize
    up = n.x.abs < 1.0 / 64 && n.y.abs < 1.0 / 64 ? Geom::Vector3d.new(0, 1, 0) : Geom::Vector3d.new(0, 0, 1)
    xaxis = up.cross(n).normalize
    [xaxis, n.cross(xaxis)]
  end

  # Triangulation of a planar polygon with holes by ear clipping in the polygon's plane; each hole
  # is first joined to the outer boundary by a bridge to a vertex it can see.
  module Triangulation
    Result = Struct.new(:triangles, :boundary) do
      # Whether the edge from point a to point b runs along the polygon's boundary.
      def boundary_edge?(a, b) = boundary.include?([a, b])
    end

    # loops: the outer boundary first, then the holes, each an Array of points. Answers the
    # triangles as triples of numbers into loops.flatten (from 0), counter-clockwise seen from
    # the side `normal` points to, whatever the direction of the loops given.
    def self.triangulate(loops, normal)
      return Result.new([[0, 1, 2]], [[0, 1], [1, 2], [2, 0]]) if loops.size == 1 && loops.first.size == 3

      xaxis, yaxis = Host.plane_axes(normal)
      all = loops.flatten
      coords = all.map { |p| [xaxis.dot(p - all.first), yaxis.dot(p - all.first)] }
      scale = coords.flatten.map(&:abs).max.to_f
      eps = [scale * scale * 1e-12, 1e-300].max
      first = 0
      rings = loops.map { |l| (first...(first += l.size)).to_a }
      outer = oriented(rings.first, coords, true)
      holes = rings.drop(1).map { |h| oriented(h, coords, false) }
      boundary = ([outer] + holes).flat_map { |r| r.each_index.map { |i| [r[i], r[(i + 1) % r.size]] } }
      ring = holes.sort_by { |h| -h.map { |i| coords[i][0] }.max }
                  .reduce(outer) { |merged, hole| bridge(merged, hole, holes, coords) }
      Result.new(clip_ears(ring, coords, eps), boundary)
    end

    def self.signed_area(ring, coords)
      ring.each_index.sum do |i|
        a = coords[ring[i]]
        b = coords[ring[(i + 1) % ring.size]]
        a[0] * b[1] - b[0] * a[1]
      end / 2.0
    end

    def self.oriented(ring, coords, counter_clockwise)
      (signed_area(ring, coords) > 0) == counter_clockwise ? ring : ring.reverse
    end

    def self.cross(o, a, b) = (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    # Joins a hole to the ring at the nearest ring vertex that the hole's rightmost vertex sees,
    # that is, whose segment to it meets no edge of the ring or of any hole.
    def self.bridge(ring, hole, holes, coords)
      h = hole.max_by { |i| coords[i][0] }
      edges = [ring, *holes].flat_map { |r| r.each_index.map { |k| [r[k], r[(k + 1) % r.size]] } }
      candidates = ring.each_index.sort_by { |k| dist2(coords[ring[k]], coords[h]) }
      k = candidates.find do |c|
        in_sector?(ring, c, coords[h], coords) &&
          edges.none? { |e| blocks?(coords[h], coords[ring[c]], e.map { |i| coords[i] }) }
      end
      raise ArgumentError, 'a hole of the face touches its boundary' unless k

      start = hole.index(h)
      loop_from_h = hole.rotate(start)
      ring[0..k] + loop_from_h + [h, ring[k]] + ring[(k + 1)..]
    end

    # Whether point p lies inside the ring's corner at vertex k (the ring runs counter-clockwise).
    # A vertex that bridges already stands twice in the ring; each copy owns one part of the corner.
    def self.in_sector?(ring, k, p, coords)
      prev, o, nxt = neighbours(ring, k).map { |i| coords[i] }
      if cross(prev, o, nxt) >= 0
        cross(o, nxt, p) > 0 && cross(o, p, prev) > 0
      else
        !(cross(o, prev, p) >= 0 && cross(o, p, nxt) >= 0)
      end
    end

    def self.dist2(a, b) = (a[0] - b[0])**2 + (a[1] - b[1])**2

    # Whether edge (c, d) stands in the way of the segment (a, b): it crosses or touches it
    # anywhere but at a shared end point.
    def self.blocks?(a, b, (c, d))
      shared = [c, d].select { |p| p == a || p == b }
      if shared.any?
        return false if shared.size == 2

        # An edge from an end point blocks only when it runs along the segment.
        other = shared.first == c ? d : c
        s = shared.first
        t = s == a ? b : a
        return cross(s, t, other).abs < 1e-12 * (dist2(s, t) + dist2(s, other)) &&
               (t[0] - s[0]) * (other[0] - s[0]) + (t[1] - s[1]) * (other[1] - s[1]) > 0
      end
      d1 = cross(a, b, c)
      d2 = cross(a, b, d)
      d3 = cross(c, d, a)
      d4 = cross(c, d, b)
      return true if ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))

      [[d1, c, a, b], [d2, d, a, b], [d3, a, c, d], [d4, b, c, d]].any? { |dd, p, q, r| dd.zero? && on_segment?(p, q, r) }
    end

    def self.on_segment?(p, a, b)
      p[0].between?([a[0], b[0]].min, [a[0], b[0]].max) && p[1].between?([a[1], b[1]].min, [a[1], b[1]].max)
    end

    # Cuts off ears until one triangle is left. Every point of the ring stays a corner of some
    # triangle, points on a straight stretch of the boundary included, so that a neighbouring face
    # that ends there meets this one without a crack.
    def self.clip_ears(ring, coords, eps)
      ring = ring.dup
      triangles = []
      while ring.size > 3
        k = ring.each_index.find { |i| ear?(ring, i, coords, eps, strict: true) } ||
            ring.each_index.find { |i| ear?(ring, i, coords, eps, strict: false) }
        raise ArgumentError, 'the face cannot be triangulated' unless k

        triangles << neighbours(ring, k)
        ring.delete_at(k)
      end
      triangles << ring if ring.size == 3 && cross(*ring.map { |i| coords[i] }) > eps
      triangles
    end

    def self.neighbours(ring, k) = [ring[k - 1], ring[k], ring[(k + 1) % ring.size]]

    # A convex corner whose triangle holds no other point of the ring; `strict` also refuses a
    # point on the triangle's sides (the second choice when no corner passes that test).
    def self.ear?(ring, k, coords, eps, strict:)
      corners = neighbours(ring, k).map { |i| coords[i] }
      return false unless cross(*corners) > eps

      a, b, c = corners
      limit = strict ? 0 : eps
      ring.none? do |i|
        p = coords[i]
        next false if corners.include?(p)

        cross(a, b, p) >= limit && cross(b, c, p) >= limit && cross(c, a, p) >= limit
      end
    end
  end
end
