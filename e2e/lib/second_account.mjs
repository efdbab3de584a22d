// A second local account for tests of what another user can do: made with useradd in private copies
// of the account files, which are bound over /etc's own in this test file's mount namespace only, so
// the machine's account database never changes. Needs root and a namespace of the file's own
// (scripts/isolated.sh); elsewhere `makeSecondAccount` gives null.
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';

const FILES = ['passwd', 'group', 'shadow', 'gshadow'];

/**
 * Makes the account `name`, with a private group of her own and a member of the group `shared` (the
 * user, root, is a member too), and a group `empty` that lists no one and is no one's primary group,
 * in copies under `scratch`; returns { name, uid, gid, sharedGid, emptyGid, run(program, args),
 * spawn(program, args) } where `run` runs a program as her (her groups, her ids) and returns its
 * output, and `spawn` starts one as her and returns the child.
 */
export function makeSecondAccount(scratch, { name = 'kivo-other', shared = 'kivo-share', empty = 'kivo-empty' } = {}) {
  if (process.getuid?.() !== 0 || process.env.KIVO_ISOLATED !== '1') return null;
  const prefix = path.join(scratch, 'accounts');
  mkdirSync(path.join(prefix, 'etc'), { recursive: true });
  const files = FILES.filter((f) => existsSync(`/etc/${f}`));
  for (const f of files) copyFileSync(`/etc/${f}`, path.join(prefix, 'etc', f));
  execFileSync('useradd', ['-P', prefix, '-M', '-U', '-s', '/usr/sbin/nologin', name]);
  execFileSync('groupadd', ['-P', prefix, shared]);
  execFileSync('usermod', ['-P', prefix, '-a', '-G', shared, name]);
  execFileSync('usermod', ['-P', prefix, '-a', '-G', shared, 'root']);
  execFileSync('groupadd', ['-P', prefix, empty]);
  for (const f of files) execFileSync('mount', ['--bind', path.join(prefix, 'etc', f), `/etc/${f}`]);
  const id = (...args) => Number(execFileSync('id', [...args, name], { encoding: 'utf8' }).trim());
  const account = { name, uid: id('-u'), gid: id('-g') };
  const gid = (group) => Number(execFileSync('getent', ['group', group], { encoding: 'utf8' }).split(':')[2]);
  account.sharedGid = gid(shared);
  account.emptyGid = gid(empty);
  const as = ['--reuid', String(account.uid), '--regid', String(account.gid), '--init-groups', '--'];
  account.run = (program, args = [], options = {}) => execFileSync('setpriv', [...as, program, ...args],
    { encoding: 'utf8', ...options });
  account.spawn = (program, args = [], options = {}) => spawn('setpriv', [...as, program, ...args],
    { stdio: 'ignore', ...options });
  return account;
}
