# Reads a PNG file for the Ruby tests: 8-bit truecolour (RGB or RGBA) without interlacing, every
# row filter; anything else raises ArgumentError.
#
#   image = PngImage.read('picture.png')
#   image.width, image.height, image.pixel(x, y)   # => [r, g, b]

require 'zlib'

class PngImage
  SIGNATURE = "\x89PNG\r\n\x1a\n".b

  attr_reader :width, :height

  def self.read(path) = new(File.binread(path))

  def initialize(bytes)
    raise ArgumentError, 'not a PNG file' unless bytes.start_with?(SIGNATURE)

    data = +''.b
    header = nil
    at = SIGNATURE.bytesize
    while at < bytes.bytesize
      length, type = bytes.byteslice(at, 8).unpack('Na4')
      body = bytes.byteslice(at + 8, length)
      crc = bytes.byteslice(at + 8 + length, 4).unpack1('N')
      raise ArgumentError, "bad CRC in the #{type} chunk" unless crc == Zlib.crc32(type + body)

      header = body if type == 'IHDR'
      data << body if type == 'IDAT'
      at += 12 + length
      break if type == 'IEND'
    end
    @width, @height, depth, colour, _, _, interlace = header.unpack('NNCCCCC')
    raise ArgumentError, 'only 8-bit RGB or RGBA without interlacing' unless depth == 8 && [2, 6].include?(colour) && interlace.zero?

    @channels = colour == 2 ? 3 : 4
    @bytes = unfilter(Zlib::Inflate.inflate(data).bytes)
  end

  def pixel(x, y)
    raise IndexError, "(#{x}, #{y}) is outside #{width} x #{height}" unless x.between?(0, width - 1) && y.between?(0, height - 1)

    @bytes[(y * width + x) * @channels, 3]
  end

  # Every pixel as [x, y, [r, g, b]].
  def each_pixel
    return enum_for(:each_pixel) unless block_given?

    height.times { |y| width.times { |x| yield x, y, pixel(x, y) } }
  end

  private

  def unfilter(raw)
    stride = width * @channels
    previous = Array.new(stride, 0)
    out = []
    height.times do |y|
      filter = raw[y * (stride + 1)]
      row = raw[y * (stride + 1) + 1, stride]
      stride.times do |i|
        left = i >= @channels ? row[i - @channels] : 0
        up = previous[i]
        corner = i >= @channels ? previous[i - @channels] : 0
        row[i] = (row[i] + predict(filter, left, up, corner)) & 255
      end
      out.concat(row)
      previous = row
    end
    out
  end

  def predict(filter, left, up, corner)
    case filter
    when 0 then 0
    when 1 then left
    when 2 then up
    when 3 then (left + up) / 2
    when 4
      p = left + up - corner
      pa = (p - left).abs
      pb = (p - up).abs
      pc = (p - corner).abs
      if pa <= pb && pa <= pc then left
      elsif pb <= pc then up
      else corner
      end
    else raise ArgumentError, "unknown row filter #{filter}"
    end
  end
end
