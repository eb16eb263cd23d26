# Folders beyond MAX_PATH in the sessions under wine: the Ruby for Windows reads, writes and
# removes files there, but its own listing of a folder takes no path longer than MAX_PATH, so the
# names in a folder come from the system's wide calls with the "\\?\" prefix.
require 'fiddle'

module WideFiles
  KERNEL32 = Fiddle.dlopen('kernel32.dll')
  FIND_FIRST = Fiddle::Function.new(KERNEL32['FindFirstFileW'], [Fiddle::TYPE_VOIDP, Fiddle::TYPE_VOIDP],
                                    Fiddle::TYPE_LONG_LONG)
  FIND_NEXT = Fiddle::Function.new(KERNEL32['FindNextFileW'], [Fiddle::TYPE_LONG_LONG, Fiddle::TYPE_VOIDP],
                                   Fiddle::TYPE_INT)
  FIND_CLOSE = Fiddle::Function.new(KERNEL32['FindClose'], [Fiddle::TYPE_LONG_LONG], Fiddle::TYPE_INT)
  NUL16 = "\0".encode(Encoding::UTF_16LE)

  module_function

  # The names in a folder (an absolute path, with either separator), sorted; nil when it cannot be
  # listed.
  def children(folder)
    data = Fiddle::Pointer.malloc(592, Fiddle::RUBY_FREE) # WIN32_FIND_DATAW
    handle = FIND_FIRST.call("\\\\?\\#{folder.tr('/', '\\')}\\*\0".encode(Encoding::UTF_16LE), data)
    return nil if handle == -1

    names = []
    loop do
      wide = data[44, 520].force_encoding(Encoding::UTF_16LE) # cFileName
      name = wide[0, wide.index(NUL16)].encode(Encoding::UTF_8)
      names << name unless ['.', '..'].include?(name)
      break if FIND_NEXT.call(handle, data).zero?
    end
    FIND_CLOSE.call(handle)
    names.sort
  end

  # Removes a folder with everything in it, however deep.
  def remove_tree(folder)
    (children(folder) || []).each do |name|
      path = File.join(folder, name)
      File.directory?(path) ? remove_tree(path) : File.delete(path)
    end
    Dir.rmdir(folder) if File.directory?(folder)
  end
end
