# A picture of a model in the host stand-in, which has no 3D view of its own: every visible face
# and edge under the model's entities (groups and component instances placed by their
# transformations) drawn from one oblique viewpoint in a parallel projection, and written as PNG.
#
#   picture = ModelPicture.new(model)          # 960 x 540 by default
#   picture.write('model.png')
#
# Faces are shaded flat by their normal, in the colour of their material (a face with the default
# material takes the material of the group or instance around it; the host's default colours
# otherwise; a face seen from behind shows its back side). Hidden surfaces are removed with a depth
# buffer; edges that are neither hidden nor softened are drawn as thin dark lines where they are
# seen. The picture is drawn at twice the size and averaged down, which smooths the lines and the
# outlines. Everything is computed in a fixed order from the model alone, so the same model gives
# the same bytes.

require 'zlib'

class ModelPicture
  WIDTH = 960
  HEIGHT = 540
  MARGIN = 36
  SAMPLES = 2 # per pixel along each axis
  # The direction from the model towards the viewer: from the front (-y), a little to the right
  # (+x) and above, so that x runs to the right and the model's further parts stand higher.
  VIEW = [0.5, -1.0, 0.7].freeze
  # The direction towards the light, in the viewer's frame (right, up, towards the viewer).
  LIGHT = [-0.4, 0.7, 0.8].freeze
  AMBIENT = 0.6
  FRONT_COLOUR = [236, 232, 224].freeze # faces with the default material, seen from the front
  BACK_COLOUR = [150, 166, 186].freeze # and from behind
  LARGEST = 4096 # pixels along either side
  EDGE_COLOUR = [44, 48, 58].freeze
  BACKGROUND_TOP = [252, 252, 253].freeze
  BACKGROUND_BOTTOM = [226, 231, 238].freeze
  EDGE_WIDTH = 1.1 # in pixels of the picture
  DEPTH_TOLERANCE = 2.0 # in samples: how far behind the nearest surface an edge still shows

  attr_reader :width, :height

  # The viewpoint fits what is shown into the picture, within the margin; `same_view_as` takes
  # another picture's size and viewpoint instead, so that the two can be compared pixel by pixel.
  # A size beyond 2 to LARGEST pixels, or a point of the model that is no finite number, raises
  # ArgumentError.
  def initialize(model, width: WIDTH, height: HEIGHT, margin: MARGIN, same_view_as: nil)
    @width, @height = same_view_as ? [same_view_as.width, same_view_as.height] : [width, height]
    unless [@width, @height].all? { |side| side.is_a?(Integer) && side.between?(2, LARGEST) }
      raise ArgumentError, "a picture of #{@width.inspect} x #{@height.inspect} pixels: each side is 2 to #{LARGEST}"
    end

    @triangles = []
    @edges = []
    @face_numbers = {}.compare_by_identity
    Host.quietly { collect(model.entities, Geom::Transformation.new, nil) }
    unless (@triangles.flat_map(&:first) + @edges.flat_map(&:first)).flatten.all?(&:finite?)
      raise ArgumentError, 'the model has a point whose coordinates are not finite numbers'
    end
    if same_view_as
      @toward, @right, @up, @light, @scale, @offset = same_view_as.viewpoint
    else
      frame(margin)
    end
    draw
  end

  # Where a point of the model lands in the picture: [x, y] in pixels from the top-left corner.
  def project(point)
    x, y, = screen(point.to_a)
    [x / SAMPLES, y / SAMPLES]
  end

  # The rectangle [left, top, right, bottom] around the projection of a bounding box's corners.
  def project_box(bounds)
    lo = bounds.min.to_a
    hi = bounds.max.to_a
    corners = [lo[0], hi[0]].product([lo[1], hi[1]], [lo[2], hi[2]]).map { |c| project(c) }
    xs = corners.map(&:first)
    ys = corners.map(&:last)
    [xs.min, ys.min, xs.max, ys.max]
  end

  # [red, green, blue] of the pixel in column x, row y.
  def pixel(x, y)
    value = @pixels[y * @width + x]
    [(value >> 16) & 255, (value >> 8) & 255, value & 255]
  end

  def png
    rows = Array.new(@height) { |y| "\0".b + @pixels[y * @width, @width].pack('N*').unpack('xa3' * @width).join }
    header = [@width, @height, 8, 2, 0, 0, 0].pack('NNCCCCC')
    "\x89PNG\r\n\x1a\n".b + chunk('IHDR', header) +
      chunk('IDAT', Zlib::Deflate.deflate(rows.join, Zlib::BEST_COMPRESSION)) + chunk('IEND', '')
  end

  def write(path)
    File.binwrite(path, png)
  end

  protected

  def viewpoint = [@toward, @right, @up, @light, @scale, @offset]

  private

  # The model's visible faces as triangles in model coordinates, with their colours, and the
  # edges to draw; `inherited` is the material of the nearest group or instance around them.
  def collect(entities, transformation, inherited)
    entities.each do |entity|
      next unless entity.is_a?(Sketchup::Drawingelement) && shown?(entity)

      case entity
      when Sketchup::Face then collect_face(entity, transformation, inherited)
      when Sketchup::Edge
        next if entity.soft?

        points = entity.vertices.map { |v| (transformation * v.position).to_a }
        @edges << [points, entity.faces.map { |f| face_number(f) }]
      when Sketchup::Group, Sketchup::ComponentInstance
        collect(entity.host_definition.entities, transformation * entity.transformation, entity.material || inherited)
      end
    end
  end

  def shown?(entity)
    !entity.hidden? && entity.layer&.visible? != false
  end

  def collect_face(face, transformation, inherited)
    mesh = face.mesh(0)
    points = mesh.points.map { |p| (transformation * p).to_a }
    front = colour(face.material || inherited, FRONT_COLOUR)
    back = colour(face.back_material || inherited, BACK_COLOUR)
    number = face_number(face)
    mirrored = transformation.determinant.negative?
    mesh.polygons.each do |polygon|
      corners = polygon.map { |n| points[n.abs - 1] }
      @triangles << [mirrored ? corners.reverse : corners, front, back, number]
    end
  end

  def face_number(face)
    @face_numbers[face] ||= @face_numbers.size
  end

  def colour(material, default)
    value = material&.color
    value = value.to_a if value.respond_to?(:to_a)
    return default unless value.is_a?(Array) && value.size >= 3 && value.first(3).all?(Numeric)

    value.first(3).map { |c| c.round.clamp(0, 255) }
  end

  # The viewer's frame, and the scale and offset that fit the model into the picture with the
  # margin around it (in samples: SAMPLES times the picture's pixels).
  def frame(margin)
    @toward = unit(VIEW)
    @right = unit(cross([0.0, 0.0, 1.0], @toward))
    @up = cross(@toward, @right)
    @light = unit(@right.zip(@up, @toward).map { |r, u, t| LIGHT[0] * r + LIGHT[1] * u + LIGHT[2] * t })
    points = @triangles.flat_map(&:first) + @edges.flat_map(&:first)
    @scale = 1.0
    @offset = [0.0, 0.0]
    return if points.empty?

    across = points.map { |p| dot(p, @right) }
    down = points.map { |p| -dot(p, @up) }
    spans = [across.max - across.min, down.max - down.min].map { |s| [s, 1e-9].max }
    room = [@width - 2 * margin, @height - 2 * margin].map { |r| [r, 1].max * SAMPLES }
    @scale = [room[0] / spans[0], room[1] / spans[1]].min
    @offset = [SAMPLES * @width / 2.0 - @scale * (across.max + across.min) / 2,
               SAMPLES * @height / 2.0 - @scale * (down.max + down.min) / 2]
  end

  # A model point in samples: [x, y, nearness] (nearness grows towards the viewer).
  def screen(point)
    [@offset[0] + @scale * dot(point, @right), @offset[1] - @scale * dot(point, @up), @scale * dot(point, @toward)]
  end

  def draw
    @columns = @width * SAMPLES
    @rows = @height * SAMPLES
    @depth = Array.new(@columns * @rows, -Float::INFINITY)
    @owner = Array.new(@columns * @rows, -1)
    @backdrop = Array.new(@rows) { |y| pack(background(y.to_f / (@rows - 1))) }
    @samples = Array.new(@columns * @rows)
    @rows.times { |y| @samples.fill(@backdrop[y], y * @columns, @columns) }
    # the columns of each row of samples that anything was drawn over
    @drawn_from = Array.new(@rows, @columns)
    @drawn_to = Array.new(@rows, -1)
    @triangles.each { |corners, front, back, number| fill(corners.map { |p| screen(p) }, front, back, number) }
    @edges.each { |ends, faces| line(ends.map { |p| screen(p) }, faces) }
    average
  end

  def background(t)
    BACKGROUND_TOP.zip(BACKGROUND_BOTTOM).map { |a, b| (a + (b - a) * t).round }
  end

  # Samples hold colours with ten bits a channel, so that adding up the samples of a pixel cannot
  # carry from one channel into the next.
  def pack(rgb) = (rgb[0] << 20) | (rgb[1] << 10) | rgb[2]

  # Fills the samples whose centres lie in the triangle (left and top sides in, right and bottom
  # sides out, so that triangles that share a side share no sample and leave no gap) where it is
  # nearer than what is there.
  def fill(corners, front, back, number)
    (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = corners
    area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    return if area.abs < 1e-12

    # nearness = a x + b y + c over the triangle's plane
    a = ((z1 - z0) * (y2 - y0) - (z2 - z0) * (y1 - y0)) / area
    b = ((x1 - x0) * (z2 - z0) - (x2 - x0) * (z1 - z0)) / area
    c = z0 - a * x0 - b * y0
    value = pack(shade(corners, front, back))
    sides = [[corners[0], corners[1]], [corners[1], corners[2]], [corners[2], corners[0]]]
            .map { |p, q| p[1] < q[1] || (p[1] == q[1] && p[0] < q[0]) ? [p, q] : [q, p] }
    top = [((corners.map { |p| p[1] }.min) - 0.5).ceil, 0].max
    bottom = [((corners.map { |p| p[1] }.max) - 0.5).ceil - 1, @rows - 1].min
    (top..bottom).each do |row|
      y = row + 0.5
      crossings = sides.filter_map do |p, q|
        next unless p[1] <= y && y < q[1]

        p[0] + (y - p[1]) * (q[0] - p[0]) / (q[1] - p[1])
      end
      next unless crossings.size == 2

      left, right = crossings.minmax
      first = [(left - 0.5).ceil, 0].max
      last = [(right - 0.5).ceil - 1, @columns - 1].min
      next if first > last

      base = row * @columns
      @drawn_from[row] = first if first < @drawn_from[row]
      @drawn_to[row] = last if last > @drawn_to[row]
      z = a * (first + 0.5) + b * y + c
      column = first
      while column <= last
        k = base + column
        if z > @depth[k]
          @depth[k] = z
          @samples[k] = value
          @owner[k] = number
        end
        z += a
        column += 1
      end
    end
  end

  # The colour of a triangle lit by the light and the ambient light: the side it shows the viewer
  # decides which colour and which way its normal points.
  def shade(corners, front, back)
    p, q, r = corners.map { |x, y, z| [x, -y, z] } # y upwards, as in the model's right-handed frame
    normal = unit(cross(q.zip(p).map { |s, t| s - t }, r.zip(p).map { |s, t| s - t }))
    seen_from_front = normal[2] >= 0
    normal = normal.map(&:-@) unless seen_from_front
    light = [0.0, normal[0] * light_in_view[0] + normal[1] * light_in_view[1] + normal[2] * light_in_view[2]].max
    factor = AMBIENT + (1 - AMBIENT) * light
    (seen_from_front ? front : back).map { |c| (c * factor).round.clamp(0, 255) }
  end

  def light_in_view
    @light_in_view ||= [dot(@light, @right), dot(@light, @up), dot(@light, @toward)]
  end

  # Draws an edge EDGE_WIDTH pixels wide over the samples where it is seen: where one of its own
  # faces is the nearest thing, or where it is no further than a sample's depth behind it.
  def line(ends, faces)
    (x0, y0, z0), (x1, y1, z1) = ends
    steep = (y1 - y0).abs > (x1 - x0).abs
    x0, y0, x1, y1 = y0, x0, y1, x1 if steep
    x0, y0, z0, x1, y1, z1 = x1, y1, z1, x0, y0, z0 if x0 > x1
    length = x1 - x0
    slope = length.zero? ? 0.0 : (y1 - y0) / length
    rise = length.zero? ? 0.0 : (z1 - z0) / length
    half = EDGE_WIDTH * SAMPLES / 2.0 * Math.sqrt(1 + slope * slope)
    colour = pack(EDGE_COLOUR)
    along_limit = steep ? @rows : @columns
    across_limit = steep ? @columns : @rows
    ([(x0 - 0.5).ceil, 0].max..[(x1 - 0.5).floor, along_limit - 1].min).each do |i|
      t = i + 0.5 - x0
      y = y0 + slope * t
      z = z0 + rise * t
      ([(y - half - 0.5).ceil, 0].max..[(y + half - 0.5).floor, across_limit - 1].min).each do |j|
        row, column = steep ? [i, j] : [j, i]
        k = row * @columns + column
        next unless faces.include?(@owner[k]) || z >= @depth[k] - DEPTH_TOLERANCE

        @samples[k] = colour
        @drawn_from[row] = column if column < @drawn_from[row]
        @drawn_to[row] = column if column > @drawn_to[row]
      end
    end
  end

  # The picture's pixels, each the mean of its samples, as 0xRRGGBB; beside what was drawn over,
  # the mean of the background.
  def average
    @pixels = Array.new(@width * @height)
    @height.times do |y|
      rows = (y * SAMPLES...(y + 1) * SAMPLES)
      @pixels.fill(mean(rows.sum { |row| @backdrop[row] } * SAMPLES), y * @width, @width)
      first = rows.map { |row| @drawn_from[row] }.min / SAMPLES
      last = rows.map { |row| @drawn_to[row] }.max / SAMPLES
      (first..last).each do |x|
        sum = 0
        rows.each do |row|
          base = row * @columns + x * SAMPLES
          SAMPLES.times { |dx| sum += @samples[base + dx] }
        end
        @pixels[y * @width + x] = mean(sum)
      end
    end
  end

  # 0xRRGGBB of the sum of a pixel's samples.
  def mean(sum)
    count = SAMPLES * SAMPLES
    r = (((sum >> 20) & 0x3ff) * 2 + count) / (2 * count)
    g = (((sum >> 10) & 0x3ff) * 2 + count) / (2 * count)
    b = ((sum & 0x3ff) * 2 + count) / (2 * count)
    (r << 16) | (g << 8) | b
  end

  def chunk(type, data)
    [data.bytesize].pack('N') + type.b + data.b + [Zlib.crc32(type.b + data.b)].pack('N')
  end

  def dot(a, b) = a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
  def cross(a, b) = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]

  def unit(v)
    length = Math.sqrt(dot(v, v))
    v.map { |c| c / length }
  end
end
