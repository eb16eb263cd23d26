# The application: the Sketchup module's own functions, and the host side of the application
# (which model is active, creating and opening models, quitting).

module Sketchup
  def self.version
    Host.version
  end

  def self.is_pro?
    Host.pro?
  end

  # The model shown in the host's window; nil while no model is open.
  def self.active_model
    Host.active_model
  end

  # Attaches an application observer (onNewModel, onOpenModel, onActivateModel, onQuit).
  def self.add_observer(observer)
    Host.app_observers << observer unless Host.app_observers.include?(observer)
    true
  end

  def self.remove_observer(observer)
    !Host.app_observers.delete(observer).nil?
  end

  # Text in the host's status bar; the stand-in keeps every text shown, in order.
  def self.status_text=(text)
    Host.status_texts << text
  end

  def self.status_text
    Host.status_texts.last
  end

  # Quits the host application: see Host.quit.
  def self.quit
    Host.quit
    nil
  end
end

Host.record_calls(Sketchup.singleton_class, :version, :is_pro?, :active_model, :add_observer, :remove_observer,
                  :status_text=, :status_text, :quit)

# The extension makes its own folder Ruby's current directory; the log shows which.
Host.record_calls(Dir.singleton_class, :chdir)

module Host
  class << self
    attr_accessor :active_model

    def app_observers
      @app_observers ||= []
    end

    def status_texts
      @status_texts ||= []
    end

    # The models open in the host's windows, in the order they were opened.
    def models
      @models ||= []
    end

    # The host side: File > New. The new empty model becomes the active one; the application
    # observers hear onNewModel with it.
    def new_model
      model = Sketchup::Model.new
      models << model
      self.active_model = model
      notify(app_observers, :onNewModel, model)
      model
    end

    # The host side: File > Open of a file that Model#save wrote, in this process or an earlier
    # one. The opened model becomes the active one; the application observers hear onOpenModel.
    def open_model(path)
      model = ModelFile.read(path)
      models << model
      self.active_model = model
      notify(app_observers, :onOpenModel, model)
      model
    end

    # The host side: switching to another open model's window.
    def activate_model(model)
      raise ArgumentError, 'that model is closed' unless model.valid?

      self.active_model = model
      notify(app_observers, :onActivateModel, model)
      model
    end

    # The host side: closing a model's window. The model becomes invalid; when it was the active
    # one, no model is active until another is activated, opened or made.
    def close_model(model)
      models.delete(model)
      model.host_close
      self.active_model = nil if active_model.equal?(model)
      nil
    end

    # The host side: File > Save (or Save As with a path) of the active model.
    def save_active_model(path = nil)
      active_model.save(path || active_model.path)
    end

    # Quitting the application, as the host does it: every application observer hears onQuit
    # (once, even when an observer asks to quit again), then the run loop ends.
    def quit
      return if @quitting

      @quitting = true
      notify(app_observers, :onQuit)
      @quit = true
    end

    # True once quitting has begun.
    def quitting?
      @quitting == true
    end

    # True once quitting is over: every onQuit has returned.
    def quit?
      @quit == true
    end
  end

  on_reset do
    @active_model = nil
    @models = []
    @app_observers = []
    @status_texts = []
    @quitting = false
    @quit = false
  end

  report_section('status_texts') { status_texts }
  report_section('quit') { quit? }
  report_section('app_observers') { app_observers }
  # Undo operations of every open model: finished ones as [name, "commit" or "abort"].
  report_section('operations') { models.flat_map(&:operations) }
end
