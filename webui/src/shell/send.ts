// Page-to-shell commands travel as navigations of the page's own location, which the shell's
// navigation hook performs and cancels. The web view delivers only the last of several navigations
// made in one script turn, so commands are queued and sent one per macrotask.

interface Outgoing {
  url: string;
  onError?: (error: unknown) => void;
}

const queue: Outgoing[] = [];
let cooling = false;

function navigate(item: Outgoing): void {
  try {
    location.assign(item.url);
  } catch (e) {
    item.onError?.(e);
  }
}

function next_task(): void {
  const item = queue.shift();
  if (!item) {
    cooling = false;
    return;
  }
  navigate(item);
  setTimeout(next_task, 0);
}

/**
 * Navigates to `url`: at once when no navigation was made in this task, else in a later task, in
 * the order of the calls. `onError` gets what the navigation throws.
 */
export function navigate_page(url: string, onError?: (error: unknown) => void): void {
  const item = { url, onError };
  if (cooling) {
    queue.push(item);
    return;
  }
  cooling = true;
  navigate(item);
  setTimeout(next_task, 0);
}

/** The clock part of a command payload: milliseconds since the Unix epoch. */
export function ms(): string {
  return String(Date.now());
}
