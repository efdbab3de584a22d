// Markup and script that an HTML injection could put into the page, for the tests of its script
// policy. Each injection, run in the page, would push its name onto window.__ran if it ran; a
// refusal shows as a "securitypolicyviolation" event (the frame's own one stays in the frame).

export const INJECTIONS = [
  {
    what: 'a script element',
    run: () => {
      const s = document.createElement('script');
      s.textContent = 'window.__ran.push("a script element")';
      document.body.append(s);
    },
  },
  {
    what: 'an event handler attribute',
    run: () => {
      document.body.insertAdjacentHTML('beforeend', '<img data-injected src="data:," onerror="window.__ran.push(\'an event handler attribute\')">');
    },
  },
  {
    what: 'a javascript: link',
    run: () => {
      const a = document.createElement('a');
      a.href = 'javascript:window.__ran.push("a javascript: link")';
      document.body.append(a);
      a.click();
      a.remove();
    },
  },
  {
    what: 'a frame of inline markup',
    run: () => {
      const f = document.createElement('iframe');
      f.onload = () => { window.__frameLoaded = true; };
      f.srcdoc = '<script>parent.__ran.push("a frame of inline markup")</script>';
      document.body.append(f);
    },
  },
];

// Counts the refusals in the page's document from now on.
export function injectionSetup() {
  window.__ran = [];
  window.__violations = [];
  window.__frameLoaded = false;
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.effectiveDirective || e.violatedDirective));
}

// Once every injection has run or been refused: what ran and the refusals; null before.
export function injectionOutcome() {
  const done = window.__frameLoaded && window.__ran.length + window.__violations.length >= 3;
  return done ? { ran: window.__ran, violations: window.__violations } : null;
}
