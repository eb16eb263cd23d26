# The module functions of the extension's Ruby module as the tests expect them, one row each, in
# the order in which the start-up defines them: the function's name, its number of Ruby
# arguments, its answer without an active model, and the class and method of the embedded glue
# that calls it with that method's number of arguments (nil when only host-side scripts or the
# timer call it). "version" is defined later, by the first "initAPI".

module E2E
  HOST_EVENTS = [
    ['newModel', 1, true, 'AppObserver', 'onNewModel', 1],
    ['openModel', 1, true, 'AppObserver', 'onOpenModel', 1],
    ['activateModel', 1, true, 'AppObserver', 'onActivateModel', 1],
    ['quit', 0, true, 'AppObserver', 'onQuit', 0],
    ['deleteModel', 1, false, 'ModelObserver', 'onDeleteModel', 1],
    ['saveModel', 1, false, 'ModelObserver', 'onSaveModel', 1],
    ['preSaveModel', 1, false, 'ModelObserver', 'onPreSaveModel', 1],
    ['activePathChanged', 1, false, 'ModelObserver', 'onActivePathChanged', 1],
    ['elementAdded', 2, false, 'EntitiesObserver', 'onElementAdded', 2],
    ['elementModified', 2, false, 'EntitiesObserver', 'onElementModified', 2],
    ['elementRemoved', 2, false, 'EntitiesObserver', 'onElementRemoved', 2],
    ['activeSectionPlaneChanged', 1, false, 'EntitiesObserver', 'onActiveSectionPlaneChanged', 1],
    ['layerChanged', 2, false, 'LayersObserver', 'onLayerChanged', 2],
    ['materialChange', 2, false, 'MaterialsObserver', 'onMaterialChange', 2],
    ['materialRemove', 2, false, 'MaterialsObserver', 'onMaterialRemove', 2],
    ['shadowInfoChanged', 2, false, 'ShadowInfoObserver', 'onShadowInfoChanged', 2],
    ['renderingOptionsChanged', 2, false, 'RenderingOptionsObserver', 'onRenderingOptionsChanged', 2],
    ['activeToolChanged', 3, false, 'ToolsObserver', 'onActiveToolChanged', 3],
    ['toolStateChanged', 4, false, 'ToolsObserver', 'onToolStateChanged', 4],
    ['toolActivate', 2, false, 'Tool', 'activate', 0],
    ['toolDeactivate', 2, false, 'Tool', 'deactivate', 1],
    ['toolSuspend', 2, false, 'Tool', 'suspend', 1],
    ['toolResume', 2, false, 'Tool', 'resume', 1],
    ['toolDraw', 2, false, 'Tool', 'draw', 1],
    ['toolGetMenu', 2, false, 'Tool', 'getMenu', 1],
    ['viewChanged', 2, false, 'ViewObserver', 'onViewChanged', 1],
    ['onTimer', 0, false, nil, nil, nil],
    ['help', 0, true, nil, nil, nil],
    ['forums', 0, true, nil, nil, nil],
    ['initAPI', 2, true, nil, nil, nil]
  ].freeze

  # { class => { method => number of arguments } } of the glue's observer and tool classes.
  def self.glue_methods
    HOST_EVENTS.select { |row| row[3] }
               .group_by { |row| row[3] }
               .transform_values { |rows| rows.to_h { |row| [row[4], row[5]] } }
  end
end
