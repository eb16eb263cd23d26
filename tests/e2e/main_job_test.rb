# The main job's two host sessions (scripts/main_job.rb, which scripts/run-main.sh runs): a model
# built through the main window, updated, exported, painted and saved in one process, and
# reopened in another. The script checks the volumes and the kept groups itself and fails the
# session otherwise; here the output it leaves is checked too, the saved model read back into the
# host stand-in in this process to check the pictures of the model against it. Its output, the
# window's screenshot and the pictures among it, lands in main-job-test/ beside the extension
# library.

require_relative 'test_helper'
require_relative '../../host/sketchup'
require_relative '../../scripts/model_picture'
require_relative '../support/png_image'

class MainJobTest < E2E::Test
  SCRIPT = File.join(E2E::ROOT, 'scripts', 'main_job.rb')

  def test_the_main_job_builds_updates_exports_saves_and_reopens_its_model
    out = output_dir
    FileUtils.rm_rf(out)
    FileUtils.mkdir_p(out)
    sessions = %w[build reopen].to_h do |phase|
      [phase, run_checked("load #{SCRIPT.inspect}", env: { 'MAIN_JOB_PHASE' => phase, 'MAIN_JOB_OUT' => out })]
    end

    built = sessions['build'].stdout
    assert_match(/result group "Block with peg" \(GenerationID 0\): volume 75\.5000/, built)
    assert_match(/result group "Block minus prism" \(GenerationID 4\): volume 54\.5000/, built)
    assert_match(/a click on empty space first: 1 message box, the pick tool stayed active/, built)
    assert_equal ["Error: selection is not a solid group or component instance."],
                 sessions['build'].report['messageboxes'].map(&:first)

    reopened = sessions['reopen'].stdout
    assert_match(/Block minus prism \(id 4\)\n\s+difference \(id 5\)\n\s+Block \(id 6\)\n\s+prism \(id 7\)/, reopened)
    assert_match(/bindings back on the solids: Block: \[2, 6\], Peg: \[3\], prism: \[7\]/, reopened)
    assert_match(/a new tree takes id 8/, reopened)

    %w[block_with_peg.obj block_minus_prism.obj].each do |name|
      edges = Hash.new(0)
      File.foreach(File.join(out, name)).grep(/\Af /).each do |line|
        corners = line.split.drop(1).map(&:to_i)
        corners.zip(corners.rotate).each { |a, b| edges[[a, b].minmax] += 1 }
      end
      refute_empty edges, name
      assert edges.values.all?(2), "#{name}: every edge borders two triangles (a closed solid)"
    end
    png = File.binread(File.join(out, 'main-window.png'))
    assert png.start_with?("\x89PNG".b), 'the screenshot is a PNG file'
    assert_match(/moved "Block minus prism" by 8\.45 along x/, built)
    assert_pictures_show_the_results(out)
  end

  private

  # The picture of each session is the same, and is the saved model's as drawn here; each result
  # group shows where its bounds project: with the group hidden and the same viewpoint, the pixels
  # that change are many, and lie there.
  def assert_pictures_show_the_results(out)
    first = File.binread(File.join(out, 'model.png'))
    assert_equal first, File.binread(File.join(out, 'model-session2.png')), 'the pictures of both sessions'
    image = PngImage.read(File.join(out, 'model.png'))
    light = image.each_pixel.count { |_, _, rgb| rgb.min > 200 }
    assert_operator light, :<, image.width * image.height * 0.85, 'the picture shows more than background'

    Host.reset!
    model = Host.open_model(File.join(out, 'model.json'))
    picture = ModelPicture.new(model)
    assert_equal first, picture.png, 'the saved model drawn again'
    groups = model.entities.select { |e| e.is_a?(Sketchup::Group) && e.get_attribute('CarvexSketchup', 'GenerationID') }
    assert_equal ['Block minus prism', 'Block with peg'], groups.map(&:name).sort
    groups.each do |group|
      group.hidden = true
      without = ModelPicture.new(model, same_view_as: picture)
      group.hidden = false
      changed = []
      picture.height.times do |y|
        picture.width.times { |x| changed << [x, y] unless without.pixel(x, y) == picture.pixel(x, y) }
      end
      left, top, right, bottom = picture.project_box(group.bounds)
      assert_operator changed.size, :>, (right - left) * (bottom - top) / 2, "#{group.name} shows"
      stray = changed.reject { |x, y| x.between?(left - 1, right + 1) && y.between?(top - 1, bottom + 1) }
      assert_empty stray.first(5), "#{group.name}: pixels outside its projected bounds"
    end
  end

  def output_dir
    base = E2E.extension_path ? File.dirname(E2E.extension_path) : Dir.tmpdir
    File.join(base, 'main-job-test')
  end
end
