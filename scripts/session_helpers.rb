# What the host sessions that drive the extension share: the main job (scripts/main_job.rb) and
# the end-to-end tests (tests/e2e, through E2E::BOX) load this file inside the host stand-in.
#
# Solids: `box(entities, lo, hi)` adds the six outward faces of the axis-aligned box from corner
# lo to corner hi (inward faces with `inward: true`); `solid(model, lo, hi, ids)` adds a group
# holding such a box, bound to the tree nodes `ids` when given.
#
# The main window, through its test seam (CarvexLite::WindowTest, in a test build in test mode):
# the toolbar's tool ids, `click`, `add` a node with a tool, `pick` an operand in the view and
# `edit` a node in its "Edit Element" dialog. A step that does not come out raises.

# The solids' faces, also for the sessions that call them as `Solids.box`.
module Solids
  module_function

  def box(entities, lo, hi, inward: false)
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    [[[x0, y0, z0], [x0, y1, z0], [x1, y1, z0], [x1, y0, z0]],
     [[x0, y0, z1], [x1, y0, z1], [x1, y1, z1], [x0, y1, z1]],
     [[x0, y0, z0], [x1, y0, z0], [x1, y0, z1], [x0, y0, z1]],
     [[x0, y1, z0], [x0, y1, z1], [x1, y1, z1], [x1, y1, z0]],
     [[x0, y0, z0], [x0, y0, z1], [x0, y1, z1], [x0, y1, z0]],
     [[x1, y0, z0], [x1, y1, z0], [x1, y1, z1], [x1, y0, z1]]].map { |p| entities.add_face(inward ? p.reverse : p) }
  end
end
include Solids

# A group holding the closed box from lo to hi, each side cut into n x n squares of two
# triangles (12 n^2 faces of one triangle each), bound to the tree nodes `ids` when given.
def fine_solid(model, lo, hi, n, ids = nil)
  mesh = Geom::PolygonMesh.new
  3.times do |a|
    u = (a + 1) % 3
    v = (a + 2) % 3
    [[lo[a], false], [hi[a], true]].each do |level, outward|
      corner = lambda do |i, j|
        p = []
        p[a] = level
        p[u] = lo[u] + (hi[u] - lo[u]) * i.fdiv(n)
        p[v] = lo[v] + (hi[v] - lo[v]) * j.fdiv(n)
        mesh.add_point(p)
      end
      n.times do |i|
        n.times do |j|
          q = [corner.call(i, j), corner.call(i + 1, j), corner.call(i + 1, j + 1), corner.call(i, j + 1)]
          q.reverse! unless outward
          mesh.add_polygon(q[0], q[1], q[2])
          mesh.add_polygon(q[0], q[2], q[3])
        end
      end
    end
  end
  group = model.entities.add_group
  group.entities.fill_from_mesh(mesh)
  group.set_attribute('CarvexSketchup', 'TreeDataIDs', ids) if ids
  group
end

def solid(model, lo, hi, ids = nil)
  group = model.entities.add_group
  box(group.entities, lo, hi)
  group.set_attribute('CarvexSketchup', 'TreeDataIDs', ids) if ids
  group
end

# The main window's tools (a session's own constant of the same name takes precedence).
module WindowTools
  TREE, OPERATION, OPERAND, REMOVE, MODIFY, UPDATE, AUTO_UPDATE = (1000..1006).to_a
end
include WindowTools

def window_test = CarvexLite::WindowTest

# The ids of the window's items and of all their descendants, depth first.
def item_ids(items) = items.flat_map { |id, _, _, children| [id] + item_ids(children) }

def click(tool)
  raise "the tool #{tool} is disabled" unless window_test.click_tool(tool)
end

# Adds a node with the tool under the selected node (none for a tree); answers its id.
def add(tool, parent = nil)
  window_test.select(parent ? [parent] : [])
  before = item_ids(window_test.items)
  click(tool)
  (item_ids(window_test.items) - before).first
end

# Edit on an operand starts the pick tool; the click lands on `element` in the view at (x, y)
# (nil: on empty space).
def pick(operand, element, x = 50, y = 50)
  window_test.select([operand])
  click(WindowTools::MODIFY)
  Host.place_for_pick(element, x, y) if element
  Host.click(x, y)
end

# Edit Element on the node, answered with `values` through the dialog's controls; answers the
# dialog's title.
def edit(node, values)
  window_test.answer_edit(values)
  window_test.select([node])
  click(WindowTools::MODIFY)
  title, _, button, problem = window_test.last_edit
  raise "the dialog did not end with OK: #{window_test.last_edit.inspect}" unless button == 5100 && problem.empty?

  title
end
