# Runs every end-to-end test file of this folder in one minitest run:
#   ruby tests/e2e/run_all.rb [minitest options, e.g. -n /timer/ or -v]
# Scenarios that need the extension read its path from CARVEX_EXTENSION and need a display.

require_relative 'test_helper'

Dir[File.join(__dir__, '*_test.rb')].sort.each { |file| require file }
