# The host stand-in: what the modeller offers to a Ruby extension (the Sketchup, UI and Geom
# modules, the observer base classes), played in plain Ruby, plus the `Host` module through which
# tests and scripts drive the host and read what the extension asked of it.
#
# Load it before the extension: `require_relative 'host/sketchup'` or `ruby -I host -r sketchup`.

require_relative 'host'
require_relative 'geom'
require_relative 'polygon_mesh'
require_relative 'observers'
require_relative 'entities'
require_relative 'drawing_elements'
require_relative 'model'
require_relative 'model_file'
require_relative 'app'
require_relative 'user_actions'
require_relative 'exchange'
require_relative 'ui'
require_relative 'run_loop'
