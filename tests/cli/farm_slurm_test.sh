#!/usr/bin/env bash
# The Slurm recipe, run as it stands on a one-node Slurm that this test starts (as root, with a
# configuration of its own in a temporary folder) and stops: a 96-frame lossless flight as a
# 4-task array job and its join, which must be the one-run video frame for frame, with the same
# frame count, rate and duration. Skipped (77) when not root or Slurm is not installed.
# farm_slurm_test.sh QUILVANE-RENDER RECIPES-FOLDER
set -euo pipefail
render=$1 recipes=$2
# shellcheck source=tests/cli/farm_test_common.sh
source "$(dirname "$0")/farm_test_common.sh"
[ "$(id -u)" -eq 0 ] || { echo "not root: cannot start Slurm: skipped"; exit 77; }
for program in munged slurmctld slurmd sbatch; do
  command -v "$program" >/dev/null || [ -x "/usr/sbin/$program" ] ||
    { echo "$program is not installed: skipped"; exit 77; }
done
export PATH=$PATH:/usr/sbin
scratch=$(mktemp -d)
chmod 755 "$scratch"
started=()
stop() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap stop EXIT
cd "$scratch"
mkdir state spool munge
dd if=/dev/urandom of=munge/key bs=1024 count=1 status=none
chmod 400 munge/key
munged --force --foreground --key-file="$scratch/munge/key" --socket="$scratch/munge/socket" \
  --pid-file="$scratch/munge/pid" --log-file="$scratch/munge/log" \
  --seed-file="$scratch/munge/seed" 2>munge/stderr &
started+=($!)
node=$(hostname -s)
port=$((20000 + RANDOM % 20000))
cat >slurm.conf <<CONF
ClusterName=quilvane-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$scratch/munge/socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$scratch/slurm.conf
for ((i = 0; i < 50; ++i)); do
  [ ! -S munge/socket ] || break
  sleep 0.1
done
slurmctld -D -f "$SLURM_CONF" 2>slurmctld.stderr &
started+=($!)
slurmd -D -f "$SLURM_CONF" 2>slurmd.stderr &
started+=($!)
for ((i = 0; i < 300; ++i)); do
  [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -o %t 2>/dev/null)" = idle ] ||
  { echo "the Slurm node did not come up"; cat ./*.stderr; exit 1; }

FARM_CPUS=1 "$recipes/slurm.sh" 4 farm.mkv "$render" "${farm_animation[@]}"
for ((i = 0; i < 1200; ++i)); do
  [ -n "$(squeue -h 2>/dev/null)" ] || break
  sleep 0.1
done
[ -z "$(squeue -h)" ] || { echo "the jobs did not end"; squeue; exit 1; }
[ -f farm.mkv ] || { echo "no joined video"; cat farm.mkv.pieces/*.log; exit 1; }
check_joined "$render" farm.mkv
