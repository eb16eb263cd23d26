"""What the test servers share about their own lifetime."""
import os
import threading
import time


def end_with_parent():
    """Ends the server when the test that started it dies without stopping it: an orphan would
    keep the test's output open, and the test runner waiting on it."""
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
