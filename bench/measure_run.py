# Runs one program and reports, from wait4(), its wall time from exec to exit, CPU time and peak
# memory, as one line of JSON: {"code", "wall" (ms), "cpu" (ms), "kib"}.
#   python3 measure_run.py PROGRAM [ARGUMENT...]
import json
import os
import sys
import time

t0 = time.monotonic()
pid = os.posix_spawn(sys.argv[1], sys.argv[1:], os.environ)
_, status, ru = os.wait4(pid, 0)
wall = time.monotonic() - t0
print(json.dumps({"code": os.waitstatus_to_exitcode(status), "wall": wall * 1000,
                  "cpu": (ru.ru_utime + ru.ru_stime) * 1000, "kib": ru.ru_maxrss}))
