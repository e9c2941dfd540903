// Ends every process a run's commands started, when the run ends or is
// cancelled. Each command of a run gets the run's tag in its environment
// (RUN_TAG_ENV), which its children inherit; a process that left its
// command's group and parent (setsid, a daemon's double fork) still carries
// it in /proc/<pid>/environ. The sweep kills, as a tree, every process that
// carries the tag, the rest of the process groups of the run's commands while
// a tagged member is in them, and everything below those. Without /proc (not
// Linux) only the commands' own groups are killed. Processes of other users
// cannot be read and are never touched; neither is the sidecar.
import fs from 'node:fs';

export const RUN_TAG_ENV = 'ORVANE_AGENT_RUN_TAG';
const MAX_ROUNDS = 5;

function processTable() {
  let entries;
  try {
    entries = fs.readdirSync('/proc');
  } catch {
    return null;
  }
  const table = [];
  for (const entry of entries) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    try {
      // "pid (comm) state ppid pgrp ...": comm may hold spaces and parentheses.
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (fields[0] === 'Z') continue;
      let environ = '';
      try {
        environ = fs.readFileSync(`/proc/${pid}/environ`, 'latin1');
      } catch {
        // another user's process, or gone
      }
      table.push({ pid, ppid: Number(fields[1]), pgrp: Number(fields[2]), environ });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

function carriesTag(environ, tag) {
  const entry = `${RUN_TAG_ENV}=${tag}`;
  return environ === entry || environ.startsWith(`${entry}\0`) || environ.includes(`\0${entry}\0`) || environ.endsWith(`\0${entry}`);
}

// The pids of the run's processes now: tagged ones, their groups among
// `groups`, and all their descendants; never `own` or its ancestors.
export function runProcessPids(table, tag, groups, own = process.pid) {
  const byPid = new Map(table.map((row) => [row.pid, row]));
  const protectedPids = new Set();
  for (let pid = own; pid > 0 && !protectedPids.has(pid); pid = byPid.get(pid)?.ppid ?? 0) protectedPids.add(pid);
  const targets = new Set(table.filter((row) => carriesTag(row.environ, tag)).map((row) => row.pid));
  const liveGroups = new Set([...targets].map((pid) => byPid.get(pid).pgrp).filter((pgrp) => groups.has(pgrp)));
  for (const row of table) if (liveGroups.has(row.pgrp)) targets.add(row.pid);
  let grew = true;
  while (grew) {
    grew = false;
    for (const row of table) {
      if (!targets.has(row.pid) && targets.has(row.ppid)) {
        targets.add(row.pid);
        grew = true;
      }
    }
  }
  for (const pid of protectedPids) targets.delete(pid);
  return [...targets];
}

// Kills what the run's commands left running. `groups` are the process
// groups of its commands (each command leads its own). Answers the number of
// processes signalled.
export function endRunProcesses(tag, groups) {
  if (!tag) return 0;
  let signalled = 0;
  for (let round = 0; round < MAX_ROUNDS; round += 1) {
    const table = processTable();
    if (table === null) {
      for (const pgrp of groups) {
        try {
          process.kill(-pgrp, 'SIGKILL');
          signalled += 1;
        } catch {
          // gone
        }
      }
      return signalled;
    }
    const pids = runProcessPids(table, tag, groups);
    if (pids.length === 0) return signalled;
    for (const pid of pids) {
      try {
        process.kill(pid, 'SIGKILL');
        signalled += 1;
      } catch {
        // gone meanwhile
      }
    }
  }
  return signalled;
}
