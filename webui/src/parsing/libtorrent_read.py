# Reads .torrent files with Debian's python3-libtorrent, the library the engine is built on, for
# the fuzz test of the page's reader. Input: one base64 torrent per line. Output: one JSON line per
# torrent with its name, its files (path and size, padding files left out, in libtorrent's order)
# and the hash the engine lists it under (the v2 one, shortened, where there is one), or
# {"error": text} when libtorrent refuses it.
import base64
import json
import sys

import libtorrent as lt

for line in sys.stdin:
    data = base64.b64decode(line.strip())
    try:
        info = lt.torrent_info(data)
        files = info.files()
        out = {
            "name": info.name(),
            "files": [
                {"path": files.file_path(i), "size": files.file_size(i)}
                for i in range(files.num_files())
                if not files.file_flags(i) & lt.file_storage.flag_pad_file
            ],
            "hash": str(info.info_hashes().get_best()),
        }
    except Exception as e:  # noqa: BLE001 - any refusal is reported back as such
        out = {"error": str(e)}
    print(json.dumps(out, ensure_ascii=False))
