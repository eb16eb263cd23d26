# Writes small cases for bench/same-outputs.sh in the layout of the shared harness: FOLDER/cases.tsv
# and FOLDER/meshes/*.off (with meshes/expected.tsv, so the harness's generator is not needed).
#   ruby bench/small_cases.rb FOLDER
require 'fileutils'

folder = ARGV.fetch(0)
meshes = File.join(folder, 'meshes')
FileUtils.mkdir_p(meshes)

def write_off(path, vertices, faces)
  File.open(path, 'w') do |f|
    f.puts 'OFF', "#{vertices.size} #{faces.size} 0"
    vertices.each { |v| f.puts v.map { |c| format('%.17g', c) }.join(' ') }
    faces.each { |t| f.puts "3 #{t.join(' ')}" }
  end
end

# A latitude-longitude sphere, outward triangles.
def sphere(center, radius, rings, segments)
  vertices = [[center[0], center[1], center[2] + radius]]
  (1...rings).each do |i|
    theta = Math::PI * i / rings
    segments.times do |j|
      phi = 2 * Math::PI * j / segments
      vertices << [center[0] + radius * Math.sin(theta) * Math.cos(phi),
                   center[1] + radius * Math.sin(theta) * Math.sin(phi), center[2] + radius * Math.cos(theta)]
    end
  end
  vertices << [center[0], center[1], center[2] - radius]
  ring = ->(i, j) { 1 + (i * segments) + (j % segments) }
  faces = []
  segments.times { |j| faces << [0, ring.call(0, j), ring.call(0, j + 1)] }
  (rings - 2).times do |i|
    segments.times do |j|
      a = ring.call(i, j)
      b = ring.call(i, j + 1)
      c = ring.call(i + 1, j)
      d = ring.call(i + 1, j + 1)
      faces << [a, c, b] << [b, c, d]
    end
  end
  last = vertices.size - 1
  segments.times { |j| faces << [ring.call(rings - 2, j), last, ring.call(rings - 2, j + 1)] }
  [vertices, faces]
end

# A cube of edge `size` turned by `angle` about the z axis and then about the x axis.
def cube(center, size, angle)
  h = size / 2.0
  corners = [-h, h].product([-h, h], [-h, h])
  c = Math.cos(angle)
  s = Math.sin(angle)
  vertices = corners.map do |x, y, z|
    x, y = x * c - y * s, x * s + y * c
    y, z = y * c - z * s, y * s + z * c
    [center[0] + x, center[1] + y, center[2] + z]
  end
  faces = [[0, 1, 3], [0, 3, 2], [4, 6, 7], [4, 7, 5], [0, 4, 5], [0, 5, 1],
           [2, 3, 7], [2, 7, 6], [0, 2, 6], [0, 6, 4], [1, 5, 7], [1, 7, 3]]
  [vertices, faces]
end

write_off(File.join(meshes, 'sph2k_a.off'), *sphere([0, 0, 0], 1.0, 24, 48))
write_off(File.join(meshes, 'sph2k_b.off'), *sphere([0.31, 0.17, 0.23], 0.9, 24, 48))
write_off(File.join(meshes, 'cube.off'), *cube([0, 0, 0], 1.0, 0))
write_off(File.join(meshes, 'cube_turned.off'), *cube([0.4, 0.3, 0.2], 1.0, 0.5))
8.times do |i|
  write_off(File.join(meshes, format('cubes8rot_%02d.off', i)),
            *cube([0.35 * (i % 2), 0.35 * ((i / 2) % 2), 0.35 * (i / 4)], 1.0, 0.2 + (0.3 * i)))
end
File.write(File.join(meshes, 'expected.tsv'), "# made by bench/small_cases.rb\n")
File.write(File.join(folder, 'cases.tsv'), <<~TSV)
  # name\top\tseries\tinputs (bench/small_cases.rb)
  sph2k-union\tunion\t-\tsph2k_a sph2k_b
  sph2k-intersection\tintersection\t-\tsph2k_a sph2k_b
  sph2k-difference\tdifference\t-\tsph2k_a sph2k_b
  cube-turned-xor\tsymmetric_difference\t-\tcube cube_turned
  cubes8rot-union\tunion\t-\tcubes8rot_*
TSV
