// Decodes the .torrent files the shell handed over and posts them to the engine, away from the
// page's main thread: a file of tens of megabytes takes seconds.
import { serve_file_adds, type WorkerScope } from './file_adds';

serve_file_adds(self as unknown as WorkerScope);
