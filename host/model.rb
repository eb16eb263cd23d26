# A model and the parts of it that an extension observes: its view, shadow settings, rendering
# options and tools, besides the collections of entities.rb.

module Sketchup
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

  class Tools
    include Host::Observable

    def inspect = '#<Sketchup::Tools>'
  end

  class Model
    include Host::Observable
    include Host::Attributes

    attr_reader :entities, :materials, :layers, :active_view, :shadow_info, :rendering_options, :tools,
                :path, :selected_tool, :open_operations

    # `path` is empty for a model that was never saved.
    def initialize(path = '')
      @path = path
      @valid = true
      @entities = Entities.new(self)
      @materials = Materials.new
      @layers = Layers.new
      @active_view = View.new(self)
      @shadow_info = ShadowInfo.new
      @rendering_options = RenderingOptions.new
      @tools = Tools.new
      @selected_tool = nil
      @open_operations = []
    end

    def valid?
      @valid
    end

    def title
      File.basename(@path, '.*')
    end

    # Makes `tool` the active tool (nil: none). The previous tool is deactivated with the view,
    # then the new one is activated; the host calls only the methods a tool defines.
    def select_tool(tool)
      previous = @selected_tool
      @selected_tool = tool
      if previous.respond_to?(:deactivate)
        Host.guarded("#{Host.label(previous)}.deactivate") { previous.deactivate(@active_view) }
      end
      Host.guarded("#{Host.label(tool)}.activate") { tool.activate } if tool.respond_to?(:activate)
      self
    end

    # Undo operations: the names of the ones started and not yet committed or aborted are kept in
    # `open_operations`, innermost last.
    def start_operation(name, disable_ui = false, next_transparent = false, transparent = false)
      @open_operations << name
      true
    end

    def commit_operation
      !@open_operations.pop.nil?
    end

    def abort_operation
      !@open_operations.pop.nil?
    end

    # The host side: saving under a new path, as "Save As" does.
    def host_save_as(path)
      notify(:onPreSaveModel, self)
      @path = path
      notify(:onSaveModel, self)
      self
    end

    # The host side: closing the model makes it invalid.
    def host_close
      @valid = false
      self
    end

    def inspect = '#<Sketchup::Model>'
  end
end

Host.record_calls(Sketchup::View, :invalidate, :model)
Host.record_calls(Sketchup::Model, :entities, :materials, :layers, :active_view, :shadow_info,
                  :rendering_options, :tools, :path, :title, :valid?, :select_tool, :start_operation,
                  :commit_operation, :abort_operation, :attribute_dictionary, :attribute_dictionaries,
                  :get_attribute, :set_attribute, :delete_attribute)
