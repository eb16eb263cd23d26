# The main job's two host sessions (scripts/main_job.rb, which scripts/run-main.sh runs): a model
# built through the main window, updated, exported, painted and saved in one process, and
# reopened in another. The script checks the volumes and the kept groups itself and fails the
# session otherwise; here the output it leaves is checked too. Its output, the window's
# screenshot among it, lands in main-job-test/ beside the extension library.

require_relative 'test_helper'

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
    assert_equal ["Error\nError: selection is not a solid group or component instance."],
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
  end

  private

  def output_dir
    base = E2E.extension_path ? File.dirname(E2E.extension_path) : Dir.tmpdir
    File.join(base, 'main-job-test')
  end
end
