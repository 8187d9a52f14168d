# Installs a verified Navira Desk package once the desk has quit, then starts the desk again.
# Everything it does goes to the log named in its configuration; the desk reads none of it.
param(
    [Parameter(Mandatory = $true)][string]$ConfigPath
)

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

$Config = Get-Content -LiteralPath $ConfigPath -Raw -Encoding UTF8 | ConvertFrom-Json
$ParentProcessId = [int]$Config.parent_process_id
$PackagePath = [string]$Config.package_path
$ExpectedSha256 = [string]$Config.expected_sha256
$ExpectedVersion = [string]$Config.expected_package_version
$PackageName = [string]$Config.package_name
$PackageFamilyName = [string]$Config.package_family_name
$ApplicationId = [string]$Config.application_id
$LogPath = [string]$Config.log_path

function Write-UpdateLog([string]$Message) {
    $line = [DateTime]::UtcNow.ToString('yyyy-MM-ddTHH:mm:ss.fffffffZ') + ' ' + $Message
    [System.IO.File]::AppendAllText($LogPath, $line + [Environment]::NewLine, [System.Text.Encoding]::UTF8)
}

function Get-InstalledNavira {
    Get-AppxPackage -Name $PackageName | Sort-Object -Property { [version]$_.Version } -Descending | Select-Object -First 1
}

function Start-Navira {
    $windows = $env:WINDIR
    $explorer = if ([string]::IsNullOrEmpty($windows)) { 'explorer.exe' } else { Join-Path $windows 'explorer.exe' }
    Start-Process -FilePath $explorer -ArgumentList ('shell:AppsFolder\' + $PackageFamilyName + '!' + $ApplicationId)
}

try {
    Write-UpdateLog ("Handoff started. Parent={0}; package={1}; expected={2}" -f $ParentProcessId, $PackagePath, $ExpectedVersion)

    $waitStarted = [DateTime]::UtcNow
    while (Get-Process -Id $ParentProcessId -ErrorAction SilentlyContinue) {
        if (([DateTime]::UtcNow - $waitStarted).TotalMinutes -ge 2) {
            throw "Navira process $ParentProcessId did not exit within two minutes."
        }
        Start-Sleep -Milliseconds 200
    }
    Write-UpdateLog 'Parent process exited.'

    if (-not (Test-Path -LiteralPath $PackagePath -PathType Leaf)) {
        throw "Downloaded package no longer exists: $PackagePath"
    }
    $actualSha256 = (Get-FileHash -LiteralPath $PackagePath -Algorithm SHA256).Hash
    if ($actualSha256 -ne $ExpectedSha256) {
        throw 'Downloaded package hash changed before installation.'
    }
    Write-UpdateLog 'Package hash reverified.'

    $installed = Get-InstalledNavira
    if ($installed -and -not ([version]$ExpectedVersion -gt [version]$installed.Version)) {
        throw 'Update version must be newer than the installed package.'
    }

    Add-AppxPackage -Path $PackagePath -ForceApplicationShutdown

    $installed = Get-InstalledNavira
    if (-not $installed) {
        throw "Windows reported success but $PackageName is not registered."
    }
    if ($installed.PackageFamilyName -ne $PackageFamilyName) {
        throw ("Installed package family mismatch: expected {0}, got {1}." -f $PackageFamilyName, $installed.PackageFamilyName)
    }
    if ([version]$installed.Version -ne [version]$ExpectedVersion) {
        throw ("Installed version mismatch: expected {0}, got {1}." -f $ExpectedVersion, $installed.Version)
    }

    Write-UpdateLog ('Update installed successfully: ' + $installed.PackageFullName)
    Start-Navira
    Write-UpdateLog 'Relaunch requested.'
    Remove-Item -LiteralPath $PackagePath -Force -ErrorAction SilentlyContinue
    exit 0
} catch {
    Write-UpdateLog ('Update failed: ' + ($_ | Out-String))
    if (Get-AppxPackage -Name $PackageName) {
        try {
            Start-Navira
            Write-UpdateLog 'Recovery relaunch requested.'
        } catch {
            Write-UpdateLog ('Recovery relaunch failed: ' + $_.Exception.Message)
        }
    }
    exit 1
}
