# The main job's two host sessions, run by scripts/run-main.sh inside the host stand-in
# (ruby host/run.rb <extension> --script scripts/main_job.rb) with the extension in test mode, so
# that the main window's test seam (CarvexLite::WindowTest) can press its tools, select its items
# and answer its "Edit Element" dialog, and message boxes go to the host's UI module.
#
#   MAIN_JOB_PHASE=build   a model of three solids (a group, a component instance and a prism
#                          imported from resources/meshes/prism.obj), each painted with a material
#                          of its own; two trees built with the toolbar, operands picked in the
#                          view, trees and an operation edited in the dialog, one update; the
#                          results exported as OBJ files, one result group moved beside the other,
#                          the model drawn into model.png (scripts/model_picture.rb), the window
#                          painted into a PNG and the model saved
#   MAIN_JOB_PHASE=reopen  the saved model opened in a new host process: its trees, bindings and
#                          result groups are back, an update writes into the same groups where they
#                          stand, the model drawn again into model-session2.png, which must equal
#                          model.png, and a new tree takes an id past every id in the model
#
# MAIN_JOB_OUT names the folder for the model file, the OBJ files, the pictures and the
# screenshot. The session exits with status 1 when what it shows did not come out as expected.

require_relative 'model_measures'
require_relative 'model_picture'
require_relative 'session_helpers'

M = CarvexLite
W = M::WindowTest
OUT = ENV.fetch('MAIN_JOB_OUT')
MODEL_FILE = File.join(OUT, 'model.json')
PRISM = File.expand_path('../resources/meshes/prism.obj', __dir__)
COLOURS = [['Sand', [226, 200, 152]], ['Slate blue', [110, 150, 200]], ['Brick', [206, 110, 92]]].freeze
GAP = 1.3 # between the result groups once the user has moved one

def say(text) = puts("  #{text}")

def check(ok, what)
  return if ok

  puts "  FAILED: #{what}"
  exit 1
end

# Draws the model's solids and result groups from the oblique viewpoint of ModelPicture into a PNG
# file in OUT.
def picture(model, name)
  picture = ModelPicture.new(model)
  picture.write(File.join(OUT, name))
  say "picture of the model, operands on the left and results beside them -> #{name} " \
      "(#{picture.width} x #{picture.height})"
end

def results(model)
  model.entities.select { |e| e.is_a?(Sketchup::Group) && e.get_attribute('CarvexSketchup', 'GenerationID') }
end

def tree_text(items, depth = 0)
  items.flat_map { |id, label, _, children| ["#{'  ' * depth}#{label} (id #{id})"] + tree_text(children, depth + 1) }
end

def bindings(model)
  model.entities.filter_map do |e|
    ids = e.get_attribute('CarvexSketchup', 'TreeDataIDs')
    "#{e.name}: #{ids.inspect}" if ids && !ids.empty?
  end
end

def build
  model = Host.new_model
  block = model.entities.add_group
  box(block.entities, [0, 0, 0], [6, 4, 3])
  block.name = 'Block'
  peg_definition = model.definitions.add('Peg')
  box(peg_definition.entities, [0, 0, 0], [1, 1, 5])
  peg = model.entities.add_instance(peg_definition, Geom::Transformation.translation([5.5, 1.5, -1]))
  peg.name = 'Peg'
  prism = Host.import_mesh(PRISM)
  prism.transformation = Geom::Transformation.translation([1, 0.25, 0.5])
  [block, peg, prism].zip(COLOURS) do |solid, (name, rgb)|
    material = model.materials.add(name)
    material.color = rgb
    Host.paint(solid, material)
  end
  say "model: group \"Block\" 6 x 4 x 3, component instance of \"Peg\" 1 x 1 x 5, and \"prism\" " \
      "imported from resources/meshes/prism.obj (#{prism.entities.grep(Sketchup::Face).size} triangles), " \
      "painted #{COLOURS.map(&:first).join(', ')}"

  M.run
  check(W.shown, 'the main window is shown')
  click(AUTO_UPDATE) if W.tools.assoc(AUTO_UPDATE)[2] # updates come from the Update tool here
  say 'window: "run" shows the main window with the default tree; automatic update switched off'

  pick(2, block, 10, 10)
  pick(3, peg, 20, 20)
  edit(0, { 'name' => 'Block with peg' })
  tree = add(TREE)
  operation = add(OPERATION, tree)
  block_operand = add(OPERAND, operation)
  prism_operand = add(OPERAND, operation)
  title = edit(tree, { 'name' => 'Block minus prism' })
  edit(operation, { 'operation' => 'difference' })
  say "toolbar: tree #{tree}, operation #{operation}, operands #{block_operand} and #{prism_operand}; " \
      "\"#{title}\" renamed both trees and made operation #{operation} a difference"
  pick(block_operand, block, 10, 10)
  pick(prism_operand, nil, 90, 90)
  boxes = Host.messageboxes.size
  check(model.selected_tool.equal?(M.class_variable_get(:@@pickTool)), 'the pick tool stays active')
  pick(prism_operand, prism, 30, 30)
  say "picks: Block and Peg for tree 0, Block and prism for tree #{tree} (a click on empty space " \
      "first: #{boxes} message box, the pick tool stayed active)"

  click(UPDATE)
  groups = results(model)
  check(groups.size == 2, "two result groups (#{groups.size})")
  say "update: #{model.operations.map(&:first).uniq.join(', ')}; status \"#{Sketchup.status_text}\""
  groups.sort_by { |g| g.get_attribute('CarvexSketchup', 'GenerationID') }.each do |g|
    file = File.join(OUT, "#{g.name.downcase.tr(' ', '_')}.obj")
    triangles = Host.export_obj(g, file)
    say format('result group "%s" (GenerationID %d): volume %.4f, %d triangles -> %s',
               g.name, g.get_attribute('CarvexSketchup', 'GenerationID'), volume(g.entities), triangles,
               File.basename(file))
  end
  volumes = groups.to_h { |g| [g.name, volume(g.entities).round(9)] }
  check(volumes == { 'Block with peg' => 75.5, 'Block minus prism' => 54.5 },
        "volumes 72 + 5 - 1.5 and 72 - 17.5 (#{volumes})")

  # Both results are placed by their own size from the same operands, so they overlap: the user
  # moves the second one beside the first.
  union, difference = groups.sort_by { |g| g.get_attribute('CarvexSketchup', 'GenerationID') }
  shift = union.bounds.max.x + GAP - difference.bounds.min.x
  Host.move(difference, Geom::Transformation.translation([shift, 0, 0]) * difference.transformation, step: 'Move')
  say format('moved "%s" by %.2f along x, beside "%s"', difference.name, shift, union.name)
  picture(model, 'model.png')

  W.select([tree])
  rect = W.paint
  png = File.join(OUT, 'main-window.png')
  # The display's screenshot tool, ImageMagick's import; the Windows session under wine names it by
  # wine's path of the Unix file system (MAIN_JOB_SCREENSHOT).
  shot = system(ENV.fetch('MAIN_JOB_SCREENSHOT', 'import'), '-window', 'root', '-crop',
                "#{rect[2]}x#{rect[3]}+#{rect[0]}+#{rect[1]}", png)
  say "screenshot of the window -> #{File.basename(png)}#{shot ? '' : ' (FAILED)'}"
  Host.save_active_model(MODEL_FILE)
  say "saved #{File.basename(MODEL_FILE)}; bindings #{bindings(model).join(', ')}"
end

def reopen
  model = Host.open_model(MODEL_FILE)
  kept = results(model).to_h { |g| [g.get_attribute('CarvexSketchup', 'GenerationID'), g.entityID] }
  places = results(model).to_h { |g| [g.entityID, g.transformation.to_a] }
  M.run
  lines = tree_text(W.items)
  say "trees back in the window:\n#{lines.map { |l| "      #{l}" }.join("\n")}"
  say "bindings back on the solids: #{bindings(model).join(', ')}"
  click(UPDATE)
  after = results(model).to_h { |g| [g.get_attribute('CarvexSketchup', 'GenerationID'), g.entityID] }
  check(after == kept && kept.size == 2, "the update writes into the kept groups (#{kept} -> #{after})")
  say "update: \"#{Sketchup.status_text}\", written into the same #{after.size} result groups"
  moved = results(model).reject { |g| g.transformation.to_a == places[g.entityID] }.map(&:name)
  check(moved.empty?, "the result groups keep their places (moved: #{moved})")
  picture(model, 'model-session2.png')
  same = File.binread(File.join(OUT, 'model-session2.png')) == File.binread(File.join(OUT, 'model.png'))
  check(same, 'the picture of the reopened model equals the first session\'s')
  say 'the picture of the reopened model is the same as the first session\'s, byte for byte'
  found = model.entities.flat_map do |e|
    [e.get_attribute('CarvexSketchup', 'GenerationID'), *e.get_attribute('CarvexSketchup', 'TreeDataIDs')].compact
  end
  tree = add(TREE)
  check(tree > found.max, "a new tree's id #{tree} lies past the ids #{found.uniq.sort}")
  say "a new tree takes id #{tree}, past every id in the model (#{found.uniq.sort.join(', ')})"
end

case ENV.fetch('MAIN_JOB_PHASE')
when 'build' then build
when 'reopen' then reopen
else raise ArgumentError, 'MAIN_JOB_PHASE is build or reopen'
end
