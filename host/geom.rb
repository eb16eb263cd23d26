# Geometry of the host: points, vectors, transformations and bounding boxes (the Geom module).
# Polygon meshes and the triangulation of faces are in polygon_mesh.rb.
#
# A transformation is a 4 x 4 matrix acting on column vectors. Its `to_a` lists the 16 numbers
# column after column, the host's order: element 4c + r is row r, column c, so the translation
# stands at indices 12, 13 and 14 and the last element is 1 for an affine transformation.

module Geom
  # What points and vectors share: three coordinates, made as Class.new, Class.new(x, y, z) or
  # Class.new([x, y, z]).
  module Triple
    attr_accessor :x, :y, :z

    def initialize(*args)
      @x, @y, @z = Geom.three_numbers(args, self.class)
    end

    def to_a
      [x, y, z]
    end

    def [](index) = to_a.fetch(index)

    def ==(other)
      other.respond_to?(:to_a) && to_a == other.to_a.first(3)
    end
  end

  class Point3d
    include Triple

    # Point - Vector is a point, Point - Point the vector between them.
    def -(other)
      other.is_a?(Vector3d) ? Point3d.new(x - other.x, y - other.y, z - other.z) : Vector3d.new(x - other.x, y - other.y, z - other.z)
    end

    def +(vector)
      Point3d.new(x + vector.x, y + vector.y, z + vector.z)
    end

    def distance(other)
      (self - other).length
    end

    def vector_to(other) = other - self
    def transform(transformation) = transformation * self

    def inspect
      "Point3d(#{x}, #{y}, #{z})"
    end
    alias to_s inspect
  end

  class Vector3d
    include Triple

    def +(other) = Vector3d.new(x + other.x, y + other.y, z + other.z)
    def -(other) = Vector3d.new(x - other.x, y - other.y, z - other.z)
    def reverse = Vector3d.new(-x, -y, -z)
    def scale(factor) = Vector3d.new(x * factor, y * factor, z * factor)

    def length
      Math.sqrt(dot(self))
    end

    def dot(other)
      x * other.x + y * other.y + z * other.z
    end

    def cross(other)
      Vector3d.new(y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x)
    end

    def normalize
      len = length
      Vector3d.new(x / len.to_f, y / len.to_f, z / len.to_f)
    end

    # Angle in radians between this vector and another, from 0 to pi.
    def angle_between(other)
      Math.atan2(cross(other).length, dot(other))
    end

    def transform(transformation) = transformation * self

    def inspect
      "Vector3d(#{x}, #{y}, #{z})"
    end
    alias to_s inspect
  end

  class Transformation
    IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1].freeze

    # Transformation.new (identity), Transformation.new(array of 16 numbers in the host's order)
    # or Transformation.new(point) (translation to the point).
    def initialize(arg = nil)
      @values =
        case arg
        when nil then IDENTITY.map(&:to_f)
        when Point3d, Vector3d then translation_values(arg)
        when Transformation then arg.to_a
        when Array
          raise ArgumentError, "Transformation needs 16 numbers, got #{arg.size}" unless arg.size == 16

          arg.map { |v| Float(v) }
        else raise TypeError, "cannot make a Transformation from #{arg.class}"
        end
    end

    # Shorthands for tests and scripts.
    def self.translation(vector) = new(Vector3d.new(vector.to_a))

    # scaling(s), scaling(sx, sy, sz) or scaling(point, sx, sy, sz) about that point. A negative
    # factor mirrors.
    def self.scaling(*args)
      centre = args.first.is_a?(Point3d) ? args.shift : Point3d.new
      sx, sy, sz = args.size == 1 ? [args[0]] * 3 : args
      scale = new([sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1])
      about(centre, scale)
    end

    # Rotation by `angle` radians about the axis through `point` (right-hand rule).
    def self.rotation(point, axis, angle)
      a = axis.normalize
      c = Math.cos(angle)
      s = Math.sin(angle)
      t = 1 - c
      rows = [[t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y],
              [t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x],
              [t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c]]
      about(point, new(Array.new(16) { |k| k % 4 < 3 && k / 4 < 3 ? rows[k % 4][k / 4] : (k == 15 ? 1 : 0) }))
    end

    def self.about(point, linear)
      new(point) * linear * new(Vector3d.new(-point.x, -point.y, -point.z))
    end
    private_class_method :about

    def to_a
      @values.dup
    end

    # Element at row r, column c.
    def [](row, column)
      @values[4 * column + row]
    end

    def origin
      Point3d.new(self[0, 3], self[1, 3], self[2, 3])
    end

    # The axes are the unit directions of the first three columns and the scales their lengths,
    # so that axis times scale gives the column back, mirrors included.
    def xaxis = column_axis(0).normalize
    def yaxis = column_axis(1).normalize
    def zaxis = column_axis(2).normalize
    def xscale = column_axis(0).length
    def yscale = column_axis(1).length
    def zscale = column_axis(2).length

    def identity?
      @values == IDENTITY
    end

    # Determinant of the upper-left 3 x 3 block: negative for a mirroring transformation.
    def determinant
      column_axis(0).dot(column_axis(1).cross(column_axis(2)))
    end

    def ==(other)
      other.is_a?(Transformation) && to_a == other.to_a
    end

    # The inverse of an affine transformation; raises ArgumentError when there is none.
    def inverse
      det = determinant
      raise ArgumentError, 'the transformation cannot be inverted' if det.abs < 1e-300

      c0, c1, c2 = (0..2).map { |c| column_axis(c) }
      # Rows of the inverse of the 3 x 3 block are the cross products of its columns over det.
      rows = [c1.cross(c2), c2.cross(c0), c0.cross(c1)].map { |v| v.scale(1.0 / det) }
      t = column_axis(3)
      values = Array.new(16, 0.0)
      rows.each_with_index do |row, r|
        values[r], values[4 + r], values[8 + r] = row.to_a
        values[12 + r] = -row.dot(t)
      end
      values[15] = 1.0
      Transformation.new(values)
    end

    # Transformation * Transformation composes (the right one acts first);
    # Transformation * Point3d or Vector3d transforms (a vector ignores the translation);
    # an Array of three numbers is taken as a point.
    def *(other)
      case other
      when Transformation
        Transformation.new(Array.new(16) { |k| (0..3).sum { |i| self[k % 4, i] * other[i, k / 4] } })
      when Point3d
        Point3d.new(*(0..2).map { |r| self[r, 0] * other.x + self[r, 1] * other.y + self[r, 2] * other.z + self[r, 3] })
      when Vector3d
        Vector3d.new(*(0..2).map { |r| self[r, 0] * other.x + self[r, 1] * other.y + self[r, 2] * other.z })
      when Array then self * Point3d.new(other)
      else raise TypeError, "cannot multiply a Transformation by #{other.class}"
      end
    end

    def inspect
      "Transformation(#{@values.join(', ')})"
    end
    alias to_s inspect

    private

    def column_axis(column)
      Vector3d.new(self[0, column], self[1, column], self[2, column])
    end

    def translation_values(point)
      IDENTITY.map(&:to_f).tap { |v| v[12], v[13], v[14] = point.x.to_f, point.y.to_f, point.z.to_f }
    end
  end

  # An axis-aligned box. An empty box has its minimum above its maximum.
  class BoundingBox
    EMPTY = 1.0e30

    attr_reader :min, :max

    def initialize
      clear
    end

    def clear
      @min = Point3d.new(EMPTY, EMPTY, EMPTY)
      @max = Point3d.new(-EMPTY, -EMPTY, -EMPTY)
      self
    end

    # Adds points, arrays of three numbers or other boxes.
    def add(*things)
      things.flatten(1).each do |thing|
        if thing.is_a?(BoundingBox)
          add(thing.min, thing.max) unless thing.empty?
        else
          p = thing.is_a?(Point3d) ? thing : Point3d.new(thing.to_a)
          @min = Point3d.new(*@min.to_a.zip(p.to_a).map(&:min))
          @max = Point3d.new(*@max.to_a.zip(p.to_a).map(&:max))
        end
      end
      self
    end

    def empty? = @min.x > @max.x
    def valid? = !empty?
    def width = empty? ? 0.0 : @max.x - @min.x
    def height = empty? ? 0.0 : @max.y - @min.y
    def depth = empty? ? 0.0 : @max.z - @min.z

    def center
      Point3d.new(*@min.to_a.zip(@max.to_a).map { |a, b| (a + b) / 2.0 })
    end

    def inspect = empty? ? 'BoundingBox(empty)' : "BoundingBox(#{@min.to_a} .. #{@max.to_a})"
    alias to_s inspect
  end

  # The three coordinates of (x, y, z), ([x, y, z]) or (); `what` names the class made of them.
  def self.three_numbers(args, what)
    args = args.first.to_a if args.size == 1
    args = [0, 0, 0] if args.empty?
    raise ArgumentError, "#{what.name.split('::').last} needs 3 numbers, got #{args.size}" unless args.size == 3

    [Float(args[0]), Float(args[1]), Float(args[2])]
  end
end
