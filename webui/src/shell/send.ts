// Navigation commands travel as navigations of the page, which the shell's navigation hook performs
// and cancels. A change of `location` waits in the page until its task has ended and is dropped for
// any other navigation made meanwhile (the page's own or anyone's); a followed link goes to the shell
// at once and is never dropped. So each command follows a link, and commands are still sent one per
// macrotask, in order. The link stays out of the document: its click reaches no listener of the page
// (a click-outside listener would take it for the user's and close its menu).

interface Outgoing {
  url: string;
  onError?: (error: unknown) => void;
}

const queue: Outgoing[] = [];
let cooling = false;

function navigate(item: Outgoing): void {
  try {
    const link = document.createElement('a');
    link.href = item.url;
    link.click();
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
