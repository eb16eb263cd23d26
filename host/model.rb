# A model and the parts of it that an extension observes: its view (with picking), shadow
# settings, rendering options and tools, besides the collections of entities.rb. Saving to a file
# and reading one back are in model_file.rb.

module Sketchup
  # What the view answers about the points a user clicks. A test says what lies under a point of
  # the view with Host.place_for_pick.
  class PickHelper
    def initialize(view)
      @view = view
      @picked = []
    end

    # Picks at a point of the view; answers how many entities lie there.
    def do_pick(x, y, _aperture = 0)
      @picked = [@view.host_pickables[[x.round, y.round]]].compact
      @picked.size
    end

    def count = @picked.size
    def best_picked = @picked.first
    def element_at(index) = @picked[index]
    def inspect = '#<Sketchup::PickHelper>'
  end

  class View
    include Host::Observable

    attr_reader :model, :invalidations

    def initialize(model)
      @model = model
      @invalidations = 0
    end

    # Asks the host to redraw the view; the stand-in counts the requests.
    def invalidate
      @invalidations += 1
      self
    end

    def pick_helper = PickHelper.new(self)

    # The host side: what lies under each point of the view, { [x, y] => entity }.
    def host_pickables
      @host_pickables ||= {}
    end

    def inspect = '#<Sketchup::View>'
  end

  class ShadowInfo
    include Host::Observable

    def inspect = '#<Sketchup::ShadowInfo>'
  end

  class RenderingOptions
    include Host::Observable

    def inspect = '#<Sketchup::RenderingOptions>'
  end

  # The model's tools: which one is active. The host tells the tools observers whenever a tool
  # is selected.
  class Tools
    include Host::Observable

    # Names and ids the host reports for the selection tool (no tool selected) and Ruby tools.
    SELECTION_TOOL = ['SelectionTool', 1].freeze
    RUBY_TOOL_ID_BASE = 1000

    attr_reader :active_tool_name, :active_tool_id

    def initialize
      @active_tool_name, @active_tool_id = SELECTION_TOOL
      @ruby_tools = []
    end

    def host_tool_selected(tool)
      if tool.nil?
        @active_tool_name, @active_tool_id = SELECTION_TOOL
      else
        @ruby_tools << tool unless @ruby_tools.include?(tool)
        @active_tool_name = 'RubyTool'
        @active_tool_id = RUBY_TOOL_ID_BASE + @ruby_tools.index(tool)
      end
      notify(:onActiveToolChanged, self, @active_tool_name, @active_tool_id)
    end

    def inspect = '#<Sketchup::Tools>'
  end

  class Model
    include Host::Observable
    include Host::Attributes

    attr_reader :entities, :materials, :layers, :definitions, :active_view, :shadow_info, :rendering_options,
                :tools, :path, :selected_tool, :open_operations, :operations

    # `path` is empty for a model that was never saved.
    def initialize(path = '')
      @path = path
      @valid = true
      @entities = Entities.new(self)
      @materials = Materials.new
      @layers = Layers.new
      @definitions = DefinitionList.new(self)
      @active_view = View.new(self)
      @shadow_info = ShadowInfo.new
      @rendering_options = RenderingOptions.new
      @tools = Tools.new
      @selected_tool = nil
      @open_operations = []
      @operations = []
    end

    def valid?
      @valid
    end

    def title
      File.basename(@path, '.*')
    end

    def bounds
      Geom::BoundingBox.new.add(@entities.flat_map { |e| e.host_points(Geom::Transformation.new) })
    end

    # Makes `tool` the active tool (nil: none). The previous tool is deactivated with the view,
    # then the new one is activated; the host calls only the methods a tool defines. The tools
    # observers hear onActiveToolChanged.
    def select_tool(tool)
      previous = @selected_tool
      @selected_tool = tool
      if previous.respond_to?(:deactivate)
        Host.guarded("#{Host.label(previous)}.deactivate") { previous.deactivate(@active_view) }
      end
      Host.guarded("#{Host.label(tool)}.activate") { tool.activate } if tool.respond_to?(:activate)
      @tools.host_tool_selected(tool)
      self
    end

    # Undo operations: the names of the ones started and not yet committed or aborted are kept in
    # `open_operations`, innermost last; `operations` lists the finished ones as [name, :commit]
    # or [name, :abort].
    def start_operation(name, disable_ui = false, next_transparent = false, transparent = false)
      @open_operations << name
      true
    end

    def commit_operation
      finish_operation(:commit)
    end

    def abort_operation
      finish_operation(:abort)
    end

    # Saves the model to `path` (its own path when none is given), as File > Save does: the model
    # observers hear onPreSaveModel before the file is written and onSaveModel after.
    def save(path = @path)
      raise ArgumentError, 'the model has no path to save to' if path.to_s.empty?

      notify(:onPreSaveModel, self)
      Host::ModelFile.write(self, path)
      @path = File.expand_path(path)
      notify(:onSaveModel, self)
      true
    end

    def host_save_as(path)
      save(path)
      self
    end

    # Closes the model's window: see Host.close_model.
    def close(_ignore_changes = false)
      Host.close_model(self)
      nil
    end

    # The host side: a closed model is invalid.
    def host_close
      @valid = false
      self
    end

    def host_path=(path)
      @path = path
    end

    def inspect = '#<Sketchup::Model>'

    private

    def finish_operation(outcome)
      name = @open_operations.pop
      return false if name.nil?

      @operations << [name, outcome]
      true
    end
  end
end

Host.record_calls(Sketchup::View, :invalidate, :model, :pick_helper)
Host.record_calls(Sketchup::PickHelper, :do_pick, :best_picked)
# (The undo operations are recorded in undo.rb, around the work of undo steps.)
Host.record_calls(Sketchup::Model, :entities, :materials, :layers, :definitions, :active_view, :shadow_info,
                  :rendering_options, :tools, :path, :title, :valid?, :select_tool, :attribute_dictionary,
                  :attribute_dictionaries, :get_attribute, :set_attribute, :delete_attribute, :save, :bounds)
