# The host's user interface: timers, message boxes, the browser, menus and cursors (the UI module),
# with the constants that go with them.
#
# Nothing here waits for a user: a message box answers at once with an answer a test preset, and
# the stand-in keeps what was shown so that tests can check it.

# Message box types and answers.
MB_OK = 0
MB_OKCANCEL = 1
MB_ABORTRETRYIGNORE = 2
MB_YESNOCANCEL = 3
MB_YESNO = 4
MB_RETRYCANCEL = 5
MB_MULTILINE = 16
IDOK = 1
IDCANCEL = 2
IDABORT = 3
IDRETRY = 4
IDIGNORE = 5
IDYES = 6
IDNO = 7

# Menu item states answered by validation procedures.
MF_ENABLED = 0
MF_UNCHECKED = 0
MF_GRAYED = 1
MF_DISABLED = 2
MF_CHECKED = 8

module Host
  # The host's timers on a clock of their own, in whole microseconds so that intervals such as
  # 0.1 s add up exactly. The run loop moves the clock on with real time; a test can move it with
  # `advance` and see exactly which blocks run, in which order.
  class TimerQueue
    Timer = Struct.new(:id, :interval, :repeat, :block, :due)

    # A repeating timer runs at most this often, so that a zero interval cannot stall the host.
    MIN_REPEAT = 1_000

    attr_reader :now

    def initialize
      @timers = {}
      @last_id = 0
      @now = 0
    end

    # Answers the new timer's id.
    def start(seconds, repeat, block)
      interval = (Float(seconds) * 1_000_000).round
      interval = [interval, MIN_REPEAT].max if repeat
      @last_id += 1
      @timers[@last_id] = Timer.new(@last_id, interval, repeat, block, @now + interval)
      @last_id
    end

    # Answers whether a running timer was stopped.
    def stop(id)
      !@timers.delete(id).nil?
    end

    def running?(id)
      @timers.key?(id)
    end

    def ids
      @timers.keys
    end

    # Moves the clock on by `seconds`, running every block that falls due on the way, earliest
    # first (equal times: the timer started first). A one-shot timer is gone before its block runs.
    # With catch_up false a repeating timer that fell behind runs once and is not run again for
    # the time it missed, as a busy host does. `stop_when` ends the advance early.
    def advance(seconds, catch_up: true, stop_when: nil)
      target = @now + (seconds * 1_000_000).round
      while (timer = next_due(target))
        @now = timer.due
        if timer.repeat
          timer.due += timer.interval
          timer.due = target + timer.interval if !catch_up && timer.due <= target
        else
          @timers.delete(timer.id)
        end
        Host.guarded("timer #{timer.id}") { timer.block&.call }
        return if stop_when&.call
      end
      @now = target
    end

    private

    def next_due(target)
      @timers.values.select { |t| t.due <= target }.min_by { |t| [t.due, t.id] }
    end
  end

  class << self
    def timers
      @timers ||= TimerQueue.new
    end

    # Answers that `UI.messagebox` gives, first in first out; when none is left it answers the
    # first button of the box (IDOK, IDYES, IDABORT or IDRETRY).
    def messagebox_answers
      @messagebox_answers ||= []
    end

    # [text, type] of every message box shown, in order.
    def messageboxes
      @messageboxes ||= []
    end

    def opened_urls
      @opened_urls ||= []
    end

    def menus
      @menus ||= {}
    end

    # [path, hot spot x, hot spot y] by cursor id.
    def cursors
      @cursors ||= {}
    end

    attr_accessor :current_cursor
  end

  on_reset do
    @timers = TimerQueue.new
    @messagebox_answers = []
    @messageboxes = []
    @opened_urls = []
    @menus = {}
    @cursors = {}
    @current_cursor = nil
  end

  report_section('running_timers') { timers.ids }
  report_section('messageboxes') { messageboxes }
  report_section('opened_urls') { opened_urls }
  report_section('menus') { menus.transform_values { |m| m.items.map(&:title) } }
end

module Sketchup
  # A menu of the host: items with the blocks they run and their validation procedures.
  class Menu
    Item = Struct.new(:id, :title, :block, :validation)

    attr_reader :name, :items

    def initialize(name)
      @name = name
      @items = []
    end

    # Answers the new item's id.
    def add_item(title, &block)
      @items << Item.new(@items.size + 1, title, block, nil)
      @items.last.id
    end

    def set_validation_proc(item_id, &block)
      item(item_id).validation = block
      true
    end

    def add_separator
      true
    end

    def item(key)
      @items.find { |i| i.id == key || i.title == key } or raise ArgumentError, "no menu item #{key.inspect}"
    end

    # The host side: the state the item shows (MF_CHECKED, ...), from its validation procedure.
    def host_state(key)
      validation = item(key).validation
      validation ? validation.call : MF_ENABLED
    end

    # The host side: the user chooses the item, by id or title.
    def host_choose(key)
      block = item(key).block
      Host.guarded("menu item #{key.inspect}") { block&.call }
    end

    def inspect = "#<Sketchup::Menu #{name}>"
  end
end

module UI
  FIRST_BUTTON = {
    MB_OK => IDOK, MB_OKCANCEL => IDOK, MB_ABORTRETRYIGNORE => IDABORT,
    MB_YESNOCANCEL => IDYES, MB_YESNO => IDYES, MB_RETRYCANCEL => IDRETRY
  }.freeze

  # Runs the block after `seconds`, once or (repeat true) every `seconds` until stopped.
  # Answers the timer's id.
  def self.start_timer(seconds, repeat = false, &block)
    Host.timers.start(seconds, repeat, block)
  end

  def self.stop_timer(id)
    Host.timers.stop(id)
    nil
  end

  # Shows a message box; here it is kept in Host.messageboxes and answered at once.
  def self.messagebox(text, type = MB_OK, _title = nil)
    Host.messageboxes << [text, type]
    Host.messagebox_answers.shift || FIRST_BUTTON.fetch(type & 0x0F, IDOK)
  end

  # The answers the next message boxes give, first in first out.
  def self.messagebox_answers
    Host.messagebox_answers
  end

  # Opens a page in the browser; here it is kept in Host.opened_urls.
  def self.openURL(url)
    Host.opened_urls << url
    true
  end

  # The host menu of that name, made on first use.
  def self.menu(name = 'Plugins')
    Host.menus[name] ||= Sketchup::Menu.new(name)
  end

  # Answers the new cursor's id.
  def self.create_cursor(path, hot_x, hot_y)
    id = Host.cursors.size + 1
    Host.cursors[id] = [path, hot_x, hot_y]
    id
  end

  def self.set_cursor(id)
    Host.current_cursor = id
    true
  end
end

Host.record_calls(UI.singleton_class, :start_timer, :stop_timer, :messagebox, :openURL, :menu,
                  :create_cursor, :set_cursor)
Host.record_calls(Sketchup::Menu, :add_item, :set_validation_proc, :add_separator)
