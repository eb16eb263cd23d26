# The per-model data blob in the host model: the dictionary "Carvex" as the extension writes it
# (checked against a layout made here with Ruby's own zlib), exact round trips through a model
# switch and through a saved file reopened in a later process, and damaged dictionaries, which
# are reported, handed to nobody and kept until the project changes.

require_relative 'test_helper'

class ModelBlobTest < E2E::Test
  PRELUDE = <<~RUBY
    require 'zlib'
    P = CarvexLiteProbe
    CHUNK = 10_000_000
    # The chunk array of some bytes: count, then 24-bit little-endian words, zero padded.
    def chunk_array(bytes)
      padded = bytes.b + "\\0" * (3 - bytes.bytesize % 3)
      [bytes.bytesize] + padded.unpack('C*').each_slice(3).map { |a, b, c| a + 256 * b + 65_536 * c }
    end
    # The dictionary the blob `data` should be stored as.
    def expected_layout(data)
      stream = Zlib::Deflate.deflate(data.b)
      chunks = (0..stream.bytesize / CHUNK).map { |i| chunk_array(stream.byteslice(i * CHUNK, CHUNK) || '') }
      chunks = chunks.first(1) if stream.bytesize == CHUNK
      { 'serialization_v' => 2, 'buffer_size' => data.bytesize, 'compressed_size' => stream.bytesize }
        .merge(chunks.each_with_index.to_h { |c, i| [i.to_s, c] })
    end
    def dictionary(model)
      model.attribute_dictionary('Carvex')&.to_h
    end
    def reads(model)
      P.events.count { |e| e[0] == 'set_file_data' && e[1].equal?(model) }
    end
    def told(model)
      P.events.count { |e| e[0] == 'on_file_data_unreadable' && e[1].equal?(model) }
    end
    # Leaves the active model for a fresh one and comes back: the object is made anew.
    def switch_and_return(model)
      other = Sketchup::Model.new
      Host.active_model = other
      CarvexLite.onTimer
      Host.active_model = model
      CarvexLite.onTimer
    end
  RUBY

  def run_ext(script, **options) = run_checked(PRELUDE + script, **options)

  def test_small_blobs_are_laid_out_in_the_expected_chunks_and_come_back_exactly
    result = run_ext(<<~RUBY)
      blobs = ["\\x01", "\\x01\\x02", "\\x01\\x02\\x03", "\\x01\\x02\\x03\\x04", "\\xff\\x00" * 700, (0..255).to_a.pack('C*') * 9]
      Host.note('cases', blobs.map do |blob|
        m = Host.new_model
        CarvexLite.onTimer
        P.set_data(blob)
        CarvexLite.preSaveModel(m)
        laid_out = dictionary(m) == expected_layout(blob)
        switch_and_return(m)
        [blob.bytesize, laid_out, P.data == blob.b, reads(m)]
      end)
      Host.note('four_bytes', dictionary(Host.new_model.tap { P.set_data("\\x01\\x02\\x03\\x04"); CarvexLite.preSaveModel(Host.active_model) }))
    RUBY
    result.notes['cases'].each do |size, laid_out, same, reads|
      assert laid_out, "#{size} bytes: dictionary layout"
      assert same, "#{size} bytes: read back exactly"
      assert_equal 1, reads, "#{size} bytes: handed over once"
    end
    four = result.notes['four_bytes']
    assert_equal %w[serialization_v buffer_size compressed_size 0], four.keys
    assert_equal [2, 4], four.values_at('serialization_v', 'buffer_size')
    assert_equal four['compressed_size'] / 3 + 2, four['0'].size
  end

  def test_empty_blob_leaves_an_empty_dictionary_and_nothing_is_read
    result = run_ext(<<~RUBY)
      m = Host.new_model
      CarvexLite.onTimer
      P.set_data('old contents')
      CarvexLite.preSaveModel(m)
      P.set_data('')
      CarvexLite.preSaveModel(m)
      Host.note('dictionary', dictionary(m))
      switch_and_return(m)
      Host.note('reads', reads(m))
    RUBY
    assert_equal({}, result.notes['dictionary'])
    assert_equal 0, result.notes['reads']
  end

  def test_incompressible_blob_over_one_chunk_then_a_short_one
    result = run_ext(<<~RUBY, timeout: 180)
      m = Host.new_model
      CarvexLite.onTimer
      long = Random.new(7).bytes(10_050_000)
      P.set_data(long)
      CarvexLite.preSaveModel(m)
      d = dictionary(m)
      Host.note('long', [d.keys, d['0'].size, d['1'][0], d['compressed_size'], d == expected_layout(long)])
      switch_and_return(m)
      Host.note('long_back', P.data == long)
      P.set_data('short')
      CarvexLite.preSaveModel(m)
      Host.note('short', [dictionary(m).keys, dictionary(m) == expected_layout('short')])
      switch_and_return(m)
      Host.note('short_back', P.data)
    RUBY
    keys, first_size, second_count, compressed, laid_out = result.notes['long']
    assert_equal %w[serialization_v buffer_size compressed_size 0 1], keys
    assert_equal 3_333_335, first_size
    assert_equal compressed - 10_000_000, second_count
    assert laid_out
    assert result.notes['long_back']
    assert_equal [%w[serialization_v buffer_size compressed_size 0], true], result.notes['short']
    assert_equal 'short', result.notes['short_back']
  end

  # Damage done to a valid dictionary, one field at a time (d: the entries, w: chunk "0").
  DAMAGE = {
    'version not an integer' => "d['serialization_v'] = 'two'",
    'unknown version' => "d['serialization_v'] = 3",
    'buffer size not an integer' => "d['buffer_size'] = 'x'",
    'buffer size 0 with a stream' => "d['buffer_size'] = 0",
    'buffer size one too many' => "d['buffer_size'] += 1",
    'buffer size beyond any limit' => "d['buffer_size'] = 2**40",
    'compressed size not an integer' => "d['compressed_size'] = 1.5",
    'compressed size too large' => "d['compressed_size'] += 3",
    'compressed size negative' => "d['compressed_size'] = -5",
    'chunk missing' => "d.delete('0')",
    'chunk not an array' => "d['0'] = 'abc'",
    'chunk count wrong' => "w[0] += 1",
    'chunk count not an integer' => "w[0] = 'n'",
    'chunk one word short' => 'w.pop',
    'word above 24 bits' => 'w[2] = 2**24',
    'word negative' => 'w[2] = -1',
    'word beyond 64 bits' => 'w[2] = 2**70',
    'word a float' => 'w[2] = 1.0',
    'stream damaged' => 'w[3] ^= 0x5a5a5a'
  }.freeze

  def test_damaged_dictionaries_are_reported_and_kept_until_the_project_changes
    cases = DAMAGE.map { |name, change| "[#{name.inspect}, ->(d, w) { #{change} }]" }.join(",\n")
    result = run_ext(<<~RUBY)
      data = 'a tree worth keeping ' * 20
      m0 = Host.new_model
      CarvexLite.onTimer
      P.set_data(data)
      CarvexLite.preSaveModel(m0)
      valid = dictionary(m0)
      outcomes = [#{cases}].map do |name, damage|
        d = Marshal.load(Marshal.dump(valid))
        damage.call(d, d['0'])
        m = Host.new_model
        d.each { |k, v| m.set_attribute('Carvex', k, v) }
        stored = dictionary(m)
        CarvexLite.onTimer
        handed = reads(m)
        CarvexLite.preSaveModel(m)       # unchanged project: the stored blob stays
        switch_and_return(m)              # leaving writes nothing either; reading fails again
        [name, handed + reads(m), P.data, dictionary(m) == stored, told(m)]
      end
      Host.note('outcomes', outcomes)
      # Once the project changes, the next save replaces the damaged blob.
      P.set_data('changed')
      CarvexLite.preSaveModel(Host.active_model)
      Host.note('replaced', dictionary(Host.active_model) == expected_layout('changed'))
    RUBY
    result.notes['outcomes'].each do |name, handed, data, kept, told|
      assert_equal 0, handed, "#{name}: handed to nobody"
      assert_equal 2, told, "#{name}: the object hears of it at each read"
      assert_equal '', data, "#{name}: the object starts from nothing"
      assert kept, "#{name}: the stored dictionary is kept"
    end
    log = result.log_file.lines.grep(/blob is unreadable/)
    assert_equal DAMAGE.size * 2, log.size, result.log_file
    assert_match(/chunk "0" is missing/, log.join)
    assert result.notes['replaced']
  end

  # The object may let a kept blob go (its user moved on without changing the bytes it stores):
  # the next save stores them in its place.
  def test_a_released_unreadable_blob_is_replaced_by_the_next_save
    result = run_ext(<<~RUBY)
      m = Host.new_model
      { 'serialization_v' => 99, 'buffer_size' => 3, 'compressed_size' => 3, '0' => [3, 1, 0] }
        .each { |k, v| m.set_attribute('Carvex', k, v) }
      stored = dictionary(m)
      CarvexLite.onTimer
      CarvexLite.preSaveModel(m)  # the object still holds what it held after the failed read
      kept = dictionary(m) == stored
      released = P.release_blob
      CarvexLite.preSaveModel(m)
      Host.note('checks', [told(m), kept, released, dictionary(m)])
    RUBY
    assert_equal [1, true, true, {}], result.notes['checks'], 'the empty blob it holds is stored'
    assert_match(/unreadable blob of the model is let go/, result.log_file)
  end

  # A blob larger than a project can need (64 MiB, however little it takes in the model) is
  # refused when read, before it is inflated: handed to nobody, kept in the model and logged.
  # Storing it says so too. (The round trips above are the control: smaller blobs are read.)
  def test_a_blob_beyond_what_a_project_can_need_is_refused_kept_and_logged
    limit = 64 * 1024 * 1024
    result = run_ext(<<~RUBY, timeout: 120)
      m = Host.new_model
      CarvexLite.onTimer
      P.set_data("\\0" * #{limit + 1})
      CarvexLite.preSaveModel(m)
      stored = dictionary(m)
      switch_and_return(m)
      CarvexLite.preSaveModel(m)
      Host.note('outcome', [reads(m), P.data.bytesize, dictionary(m) == stored, stored['compressed_size']])
    RUBY
    handed, back, kept, compressed = result.notes['outcome']
    assert_equal [0, 0], [handed, back], 'handed to nobody'
    assert kept, 'kept in the model'
    assert_operator compressed, :<, 100_000
    log = result.log_file
    assert_includes log, "the model's blob is larger than the #{limit} bytes it is read back up to"
    assert_includes log, "the model's blob is unreadable and is kept as it is: " \
                         "\"buffer_size\" #{limit + 1} exceeds the limit of #{limit} bytes"
  end

  def test_blob_written_before_saving_is_read_after_reopening_in_a_new_process
    blob = ((0..255).to_a.pack('C*') * 40) + Random.new(3).bytes(5000)
    save = run_ext(<<~RUBY)
      m = Host.new_model
      CarvexLite.onTimer
      P.set_data('#{[blob].pack('m0')}'.unpack1('m0'))
      Host.save_active_model(File.join(Dir.home, 'saved.skp'))
      Host.note('hooks', P.events.map(&:first))
    RUBY
    assert_equal %w[init on_pre_save_model on_save_model], save.notes['hooks']
    saved = save.file('saved.skp')
    refute_nil saved

    reopen = run_ext(<<~RUBY, home_files: { 'saved.skp' => saved })
      m = Host.open_model(File.join(Dir.home, 'saved.skp'))
      CarvexLite.onTimer
      Host.note('data', [P.data].pack('m0'))
    RUBY
    assert reopen.notes['data'].unpack1('m0') == blob, 'the reopened model hands back the saved blob'
  end

  # Saving again with the project unchanged, also after a model switch made the object anew and
  # it read the blob, stores nothing (no entry of the dictionary is set); a dictionary changed
  # behind the extension's back or a changed project is stored again. The log says how large
  # the blob is.
  def test_an_unchanged_blob_is_stored_once_and_its_size_is_logged
    result = run_ext(<<~RUBY)
      entries_set = -> { Host.calls.count { |call| call[1].to_s == '[]=' } }
      data = (0..255).to_a.pack('C*') * 40
      m = Host.new_model
      CarvexLite.onTimer
      P.set_data(data)
      CarvexLite.preSaveModel(m)
      before = entries_set.call
      CarvexLite.preSaveModel(m)
      switch_and_return(m)
      CarvexLite.preSaveModel(m)
      unchanged = entries_set.call - before
      # One word changed behind the extension's back (as undoing in the host might): same sizes.
      words = m.attribute_dictionary('Carvex')['0'].dup
      words[1] ^= 1
      m.attribute_dictionary('Carvex')['0'] = words
      CarvexLite.preSaveModel(m)
      restored = dictionary(m) == expected_layout(data)
      P.set_data('changed')
      CarvexLite.preSaveModel(m)
      changed = dictionary(m) == expected_layout('changed')
      Host.note('checks', [unchanged, restored, changed, reads(m)])
      Host.note('compressed', [data, 'changed'].map { |d| Zlib::Deflate.deflate(d).bytesize })
    RUBY
    assert_equal [0, true, true, 1], result.notes['checks']
    full, short = result.notes['compressed']
    log = result.log_file.lines.grep(/model's blob is/).map(&:chomp)
    assert_equal ["the model's blob is stored: 10240 bytes, #{full} bytes compressed",
                  "the model's blob is read: 10240 bytes, #{full} bytes compressed",
                  "the model's blob is stored: 10240 bytes, #{full} bytes compressed",
                  "the model's blob is stored: 7 bytes, #{short} bytes compressed"], log
  end
end
