# The host stand-in: what the modeller offers to a Ruby extension (the Sketchup, UI and Geom
# modules, the observer base classes), played in plain Ruby, plus the `Host` module through which
# tests and scripts drive the host and read what the extension asked of it.
#
# Load it before the extension: `require_relative 'host/sketchup'` or `ruby -I host -r sketchup`.
#
# Where things are:
#   host.rb            the call log (Host.calls, Host.calls_to), hooks that run a block inside a
#                      host call (Host.on_call), notes, errors, the report
#   geom.rb            points, vectors, transformations, bounding boxes
#   polygon_mesh.rb    Geom::PolygonMesh and the triangulation of faces
#   observers.rb       observer base classes, add/remove_observer, Host.fire_<event>(object, ...)
#   entities.rb        entities, attributes, layers, materials, definition lists
#   drawing_elements.rb faces, edges, groups, component instances and definitions
#   model.rb           the model, its view (picking), tools, undo operations, Model#save
#   undo.rb            undo and redo of operations (Host.undo, Host.redo)
#   model_file.rb      the JSON model files that Model#save writes and Host.open_model reads
#   app.rb             Host.new_model, open_model, activate_model, close_model, save_active_model
#   user_actions.rb    Host.erase, move, paint, copy, set_layer_visible, remove_material,
#                      place_for_pick, click, draw_view, suspend_tool, resume_tool, open_context_menu
#   exchange.rb        Host.import_mesh (OBJ, OFF) and Host.export_obj
#   ui.rb, run_loop.rb timers, message boxes, menus, cursors; the run loop

require_relative 'host'
require_relative 'geom'
require_relative 'polygon_mesh'
require_relative 'observers'
require_relative 'entities'
require_relative 'drawing_elements'
require_relative 'model'
require_relative 'undo'
require_relative 'model_file'
require_relative 'app'
require_relative 'user_actions'
require_relative 'exchange'
require_relative 'ui'
require_relative 'run_loop'
