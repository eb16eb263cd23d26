# Geometry of the host: points, vectors and transformations (the Geom module).
#
# A transformation is a 4 x 4 matrix acting on column vectors. Its `to_a` lists the 16 numbers
# column after column, the host's order: element 4c + r is row r, column c, so the translation
# stands at indices 12, 13 and 14 and the last element is 1 for an affine transformation.

module Geom
  class Point3d
    attr_accessor :x, :y, :z

    # Point3d.new, Point3d.new(x, y, z) or Point3d.new([x, y, z]).
    def initialize(*args)
      @x, @y, @z = Geom.three_numbers(args, 'Point3d')
    end

    def to_a
      [x, y, z]
    end

    def ==(other)
      other.respond_to?(:to_a) && to_a == other.to_a.first(3)
    end

    def -(other)
      other.is_a?(Vector3d) ? Point3d.new(x - other.x, y - other.y, z - other.z) : Vector3d.new(x - other.x, y - other.y, z - other.z)
    end

    def +(vector)
      Point3d.new(x + vector.x, y + vector.y, z + vector.z)
    end

    def distance(other)
      (self - other).length
    end

    def inspect
      "Point3d(#{x}, #{y}, #{z})"
    end
    alias to_s inspect
  end

  class Vector3d
    attr_accessor :x, :y, :z

    # Vector3d.new, Vector3d.new(x, y, z) or Vector3d.new([x, y, z]).
    def initialize(*args)
      @x, @y, @z = Geom.three_numbers(args, 'Vector3d')
    end

    def to_a
      [x, y, z]
    end

    def ==(other)
      other.respond_to?(:to_a) && to_a == other.to_a.first(3)
    end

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
        when Array
          raise ArgumentError, "Transformation needs 16 numbers, got #{arg.size}" unless arg.size == 16

          arg.map { |v| Float(v) }
        else raise TypeError, "cannot make a Transformation from #{arg.class}"
        end
    end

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

    def xaxis = column_axis(0).normalize
    def yaxis = column_axis(1).normalize
    def zaxis = column_axis(2).normalize
    def xscale = column_axis(0).length
    def yscale = column_axis(1).length
    def zscale = column_axis(2).length

    def identity?
      @values == IDENTITY
    end

    # Transformation * Transformation composes (the right one acts first);
    # Transformation * Point3d or Vector3d transforms (a vector ignores the translation).
    def *(other)
      case other
      when Transformation
        Transformation.new(Array.new(16) { |k| (0..3).sum { |i| self[k % 4, i] * other[i, k / 4] } })
      when Point3d
        Point3d.new(*(0..2).map { |r| self[r, 0] * other.x + self[r, 1] * other.y + self[r, 2] * other.z + self[r, 3] })
      when Vector3d
        Vector3d.new(*(0..2).map { |r| self[r, 0] * other.x + self[r, 1] * other.y + self[r, 2] * other.z })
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

  def self.three_numbers(args, what)
    args = args.first.to_a if args.size == 1
    args = [0, 0, 0] if args.empty?
    raise ArgumentError, "#{what} needs 3 numbers, got #{args.size}" unless args.size == 3

    args.map { |v| Float(v) }
  end
end
