object EmployeeForm: TEmployeeForm
  Left = 200
  Top = 150
  BorderStyle = bsSingle
  Caption = '員工資料'
  ClientWidth = 420
  ClientHeight = 300
  Position = poScreenCenter
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  object DemoDatabase: TDatabase
    AliasName = 'DEMO'
    DatabaseName = 'DEMODB'
    LoginPrompt = False
    Connected = True
  end
  object EmployeeTable: TTable
    Active = True
    DatabaseName = 'DEMODB'
    TableName = 'EMPLOYEE'
  end
  object EmployeeSource: TDataSource
    DataSet = EmployeeTable
  end
  object DeptTable: TKwTable
    DatabaseName = 'DEMODB'
    TableName = 'DEPT'
  end
  object KwPanel1: TKwPanel
    Left = 0
    Top = 0
    Width = 420
    Height = 150
    object NoLabel: TLabel
      Left = 12
      Top = 16
      Caption = '員工編號'
    end
    object NoEdit: TKwDBCEdit
      Left = 90
      Top = 12
      Width = 140
      Height = 24
      DataSource = EmployeeSource
      DataField = 'EM_NO'
      ControlPanel = KwPanel1
      ButtonA = AppendButton
      ButtonD = DeleteButton
      ButtonE = EditButton
      ButtonW = WriteButton
      ButtonC = CancelButton
    end
    object NameLabel: TLabel
      Left = 12
      Top = 48
      Caption = '姓名'
    end
    object NameEdit: TKwDBCEdit
      Left = 90
      Top = 44
      Width = 140
      Height = 24
      DataSource = EmployeeSource
      DataField = 'EM_NAME'
      ControlPanel = KwPanel1
      ButtonA = AppendButton
      ButtonD = DeleteButton
      ButtonE = EditButton
      ButtonW = WriteButton
      ButtonC = CancelButton
    end
    object SexLabel: TLabel
      Left = 12
      Top = 80
      Caption = '性別'
    end
    object SexEdit: TKwDBCEdit
      Left = 90
      Top = 76
      Width = 140
      Height = 24
      DataSource = EmployeeSource
      DataField = 'EM_SEX'
      ControlPanel = KwPanel1
      ButtonA = AppendButton
      ButtonD = DeleteButton
      ButtonE = EditButton
      ButtonW = WriteButton
      ButtonC = CancelButton
      ListValue = True
      ListItems.Strings = (
        '男'
        '女')
    end
    object DeptLabel: TLabel
      Left = 12
      Top = 112
      Caption = '部門'
    end
    object DeptEdit: TKwDBCEdit
      Left = 90
      Top = 108
      Width = 140
      Height = 24
      DataSource = EmployeeSource
      DataField = 'EM_DEPT'
      ControlPanel = KwPanel1
      ButtonA = AppendButton
      ButtonD = DeleteButton
      ButtonE = EditButton
      ButtonW = WriteButton
      ButtonC = CancelButton
      ProcReturn = True
      LookUpDataSet = DeptTable
      LookUpKeyField = 'DE_NO'
      LookUpResultFields = 'DE_NAME'
      LookUpResultLabel = DeptNameLabel
      CharCase = ecUpperCase
    end
    object DeptNameLabel: TLabel
      Left = 240
      Top = 112
      Caption = ''
    end
  end
  object AppendButton: TKwDBButton
    Left = 10
    Top = 160
    Width = 70
    Height = 28
    Caption = '新增'
    ButtonAction = baAppendBlank
    ControlPanel = KwPanel1
    MainDataSet = EmployeeTable
    LogEvent = True
  end
  object EditButton: TKwDBButton
    Left = 90
    Top = 160
    Width = 70
    Height = 28
    Caption = '修改'
    ButtonAction = baEdit
    ControlPanel = KwPanel1
    MainDataSet = EmployeeTable
    LogEvent = True
    OnClick = EditButtonClick
  end
  object WriteButton: TKwDBButton
    Left = 170
    Top = 160
    Width = 70
    Height = 28
    Caption = '存檔'
    ButtonAction = baWrite
    ControlPanel = KwPanel1
    MainDataSet = EmployeeTable
    LogEvent = True
    OnClick = WriteButtonClick
  end
  object CancelButton: TKwDBButton
    Left = 250
    Top = 160
    Width = 70
    Height = 28
    Caption = '取消'
    ButtonAction = baCancel
    ControlPanel = KwPanel1
    MainDataSet = EmployeeTable
    LogEvent = True
  end
  object DeleteButton: TKwDBButton
    Left = 330
    Top = 160
    Width = 70
    Height = 28
    Caption = '刪除'
    ButtonAction = baDelete
    ControlPanel = KwPanel1
    MainDataSet = EmployeeTable
    LogEvent = True
    OnClick = DeleteButtonClick
  end
  object CommandLineLabel: TLabel
    Left = 12
    Top = 205
    Caption = '命令列參數：'
  end
  object ArgumentsLabel: TLabel
    Left = 110
    Top = 205
    Caption = ''
  end
  object FolderTitleLabel: TLabel
    Left = 12
    Top = 235
    Caption = '工作目錄：'
  end
  object WorkingDirLabel: TLabel
    Left = 110
    Top = 235
    Caption = ''
  end
end
